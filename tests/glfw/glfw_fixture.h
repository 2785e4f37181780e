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

// Listeners connected to a signal for a test, disconnected again at the end. Many of them, so that one takes the
// memory of any listener freed just before.
template <typename Signature> struct ManyListeners {
	qv::Signal<Signature> &signal;
	std::vector<typename qv::Signal<Signature>::Connection> connections;

	explicit ManyListeners(qv::Signal<Signature> &signal) : signal(signal) {
		for (int i = 0; i < 32; ++i)
			connections.push_back(signal.Connect([](auto...) {}));
	}
	~ManyListeners() {
		for (auto connection : connections)
			signal.Disconnect(connection);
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
