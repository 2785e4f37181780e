// Shared set-up of the window and input tests: the window system up, the log captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "platform/glfw/window_system.h"

struct LogLine {
	int level;
	std::string msg;
};

struct LogCapture {
	std::vector<LogLine> lines;

	LogCapture() {
		qv::set_log_hook(
		    [](const char *msg, int level, const char *, void *user) {
			    static_cast<LogCapture *>(user)->lines.push_back({level, msg ? msg : ""});
		    },
		    this);
	}
	~LogCapture() { qv::set_log_hook(nullptr, nullptr); }

	bool Has(int level, const std::string &msg) const {
		for (const auto &line : lines)
			if (line.level == level && line.msg == msg)
				return true;
		return false;
	}
};

class WindowSystemTest : public ::testing::Test {
protected:
	void SetUp() override {
		qv::WindowSystemInit();
		for (const auto &line : log.lines) // a window system that did not start explains every later failure
			ADD_FAILURE() << "window system start: " << line.msg;
		log.lines.clear();
	}
	void TearDown() override { qv::WindowSystemShutdown(); }
	LogCapture log;
};
