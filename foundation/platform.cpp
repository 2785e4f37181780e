/*
 * Answers for the services declared in the header: thread priority and processor counts ask the
 * system, the rest return fixed results. No state is kept, so the calls need no particular order.
 */
#include "foundation/platform.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace qv {

void set_thread_name(const std::string &) {}

std::string get_thread_name(std::thread::id) { return "Unsupported"; }

bool set_thread_priority(std::thread::native_handle_type handle, uint32_t priority) {
	if (!handle)
		return false;
	sched_param param{};
	param.sched_priority = int(priority);
	// On Linux this policy accepts only priority 0, so another value makes the call fail and the
	// result false.
	return pthread_setschedparam(handle, SCHED_OTHER, &param) == 0;
}

bool set_thread_affinity(std::thread::native_handle_type, uint32_t) { return false; }

// Counts configured processors, including ones that are offline.
int get_system_thread_count() { return int(sysconf(_SC_NPROCESSORS_CONF)); }
int get_system_core_count() { return int(sysconf(_SC_NPROCESSORS_CONF)); }

bool OpenFolderDialog(const std::string &, std::string &, const std::string &) { return false; }
bool OpenFileDialog(const std::string &, const std::vector<FileFilter> &, std::string &, const std::string &) {
	return false;
}
bool SaveFileDialog(const std::string &, const std::vector<FileFilter> &, std::string &, const std::string &) {
	return false;
}

bool InitPlatform() { return true; }
void DebugBreak() {}

} // namespace qv
