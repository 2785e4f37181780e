// Plug-in libraries: opened first inside the shared-library folder, then by the path as given.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qv {

typedef uint64_t SharedLib; // the system loader's handle; 0 means no library

extern std::string shared_library_path; // folder tried first; empty at load

bool SetSharedLibraryPath(const char *path);
// 0 on failure (an empty path included), with one error line in the log.
SharedLib LoadSharedLibrary(const char *path);
// A plug-in cache keyed by the path text as given: the first use of a path loads it and keeps the handle,
// 0 included, so a failure is reported once and never retried.
SharedLib LoadCachedSharedLibrary(std::map<std::string, SharedLib> &cache, const char *path);
// Null on failure, with one error line in the log; a 0 library never searches the process's global scope.
void *GetFunctionPointer(const SharedLib &lib, const char *name);

} // namespace qv
