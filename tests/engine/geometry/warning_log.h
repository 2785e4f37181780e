// The warnings logged while one of these is alive, captured through the log hook, and apart from them the
// plain and debug lines.
#pragma once

#include <string>
#include <vector>

#include "foundation/log.h"

namespace qv_test {

struct WarningLog {
	WarningLog() {
		qv::set_log_hook(
		    [](const char *msg, int level, const char *details, void *user) {
			    auto &log = *static_cast<WarningLog *>(user);
			    if (level == qv::LL_Warning)
				    log.messages.push_back(msg);
			    else if (level == qv::LL_Normal)
				    log.lines.push_back(msg);
			    else if (level == qv::LL_Debug)
				    log.debug_lines.push_back(msg);
			    if (details)
				    ++log.with_details;
		    },
		    this);
	}
	~WarningLog() { qv::set_log_hook(nullptr, nullptr); }
	WarningLog(const WarningLog &) = delete;
	WarningLog &operator=(const WarningLog &) = delete;

	size_t count(const std::string &msg) const {
		size_t n = 0;
		for (const auto &m : messages)
			n += m == msg;
		return n;
	}

	std::vector<std::string> messages; // warnings
	std::vector<std::string> lines, debug_lines;
	int with_details = 0;
};

} // namespace qv_test
