// Logging through one replaceable hook. The log functions never filter; the default hook applies the mask.
#pragma once

namespace qv {

enum LogLevel : int { LL_Normal = 1, LL_Warning = 2, LL_Error = 4, LL_Debug = 8, LL_All = 255 };

// Called on the logging thread, possibly from several threads at once. details may be null.
typedef void (*log_hook)(const char *msg, int level, const char *details, void *user);

extern int log_level;        // mask of the default hook; all bits set at load
extern bool log_is_detailed; // whether the default hook prints details
extern log_hook on_log_hook;
extern void *on_log_hook_user;

void default_log_hook(const char *msg, int level, const char *details, void *user);

void set_log_level(int log_level);
int get_log_level();
void set_log_detailed(bool is_detailed);
bool get_log_detailed();
// A null hook restores the default hook; user is stored in both cases.
void set_log_hook(log_hook hook, void *user);

void log(const char *msg, const char *details = nullptr);
void warn(const char *msg, const char *details = nullptr);
void error(const char *msg, const char *details = nullptr);
void debug(const char *msg, const char *details = nullptr);

} // namespace qv
