// Shared set-up of the window and input tests: the window system up, the log captured.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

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

// Other test processes share the X server: their new windows take the focus, and GLFW releases every key and
// button of a window that loses it. Polls until done, for up to three seconds.
inline void PollUntil(const std::function<bool()> &done) {
	for (int i = 0; i < 300 && !done(); ++i) {
		qv::UpdateWindow(nullptr);
		glfwWaitEventsTimeout(0.01);
	}
}

// The focus callback GLFW holds for a window, fetched by swapping it out and back in.
inline GLFWwindowfocusfun FocusCallbackOf(qv::Window *window) {
	auto callback = glfwSetWindowFocusCallback(qv::GetGLFWWindow(window), nullptr);
	glfwSetWindowFocusCallback(qv::GetGLFWWindow(window), callback);
	return callback;
}

// Gives the window the engine's focus, as GLFW would on a focus event.
inline void Focus(qv::Window *window) { FocusCallbackOf(window)(qv::GetGLFWWindow(window), GLFW_TRUE); }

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
