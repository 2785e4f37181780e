/*
 * Sends each message with its level and optional details to the current hook, by default one that
 * prints a stamped line to stdout. The level mask and the details switch are read by the default
 * hook alone, so a replacement hook receives everything and must filter for itself.
 */
#include "foundation/log.h"

#include <cstdio>
#include <string>

#include "foundation/format.h"
#include "foundation/time.h"

namespace qv {

int log_level = -1;
bool log_is_detailed = false;
// A constant initialiser, so messages logged while other globals are being constructed already
// find a hook.
log_hook on_log_hook = default_log_hook;
void *on_log_hook_user = nullptr;

// The gravest bit wins when several are set: 6 gives the error prefix.
static const char *level_word(int level) {
	if (level & LL_Error)
		return "ERROR: ";
	if (level & LL_Warning)
		return "WARNING: ";
	if (level & LL_Debug)
		return "DEBUG: ";
	return "";
}

void default_log_hook(const char *msg, int level, const char *details, void *) {
	if ((level & log_level) == 0)
		return;

	const time_ns now = time_now();
	// Seconds, then milli-, micro- and nanoseconds padded to three digits: 1234005000123 gives
	// 1234:005:000:123.
	const format stamp = format("%1:%2:%3:%4")
	                         .arg(now / 1000000000)
	                         .arg(int((now / 1000000) % 1000), 3, '0')
	                         .arg(int((now / 1000) % 1000), 3, '0')
	                         .arg(int(now % 1000), 3, '0');

	// One write per line, so lines from several threads never mix.
	std::string line = "(" + stamp.text + ") " + level_word(level) + msg;
	if (details && log_is_detailed)
		line += std::string("\n  Details:\n") + details;
	line += '\n';
	std::fwrite(line.data(), 1, line.size(), stdout);
}

void set_log_level(int level) { log_level = level; }
int get_log_level() { return log_level; }
void set_log_detailed(bool is_detailed) { log_is_detailed = is_detailed; }
bool get_log_detailed() { return log_is_detailed; }

void set_log_hook(log_hook hook, void *user) {
	on_log_hook = hook ? hook : default_log_hook;
	on_log_hook_user = user;
}

void log(const char *msg, const char *details) { on_log_hook(msg, LL_Normal, details, on_log_hook_user); }
void warn(const char *msg, const char *details) { on_log_hook(msg, LL_Warning, details, on_log_hook_user); }
void error(const char *msg, const char *details) { on_log_hook(msg, LL_Error, details, on_log_hook_user); }
void debug(const char *msg, const char *details) { on_log_hook(msg, LL_Debug, details, on_log_hook_user); }

} // namespace qv
