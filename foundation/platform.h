// Operating-system services that differ between platforms. Several are stubs here whose fixed results
// mean that the service is not available.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qv {

struct FileFilter {
	std::string name;    // what the dialog shows
	std::string pattern; // the file pattern
};

void set_thread_name(const std::string &name);   // does nothing
std::string get_thread_name(std::thread::id id); // "Unsupported"
// Default time-sharing policy with that priority; false for a null handle or when the system refuses.
bool set_thread_priority(std::thread::native_handle_type handle, uint32_t priority);
bool set_thread_affinity(std::thread::native_handle_type handle, uint32_t mask); // false, nothing done
int get_system_thread_count();                                                   // processors configured in the system
int get_system_core_count();                                                     // the same number

// No native dialogs here: false, and the in-out string is left alone.
bool OpenFolderDialog(const std::string &title, std::string &folder_name, const std::string &initial_dir);
bool OpenFileDialog(const std::string &title, const std::vector<FileFilter> &filters, std::string &file,
                    const std::string &initial_dir);
bool SaveFileDialog(const std::string &title, const std::vector<FileFilter> &filters, std::string &file,
                    const std::string &initial_dir);

bool InitPlatform(); // true: nothing to prepare
void DebugBreak();   // does nothing

} // namespace qv
