/*
 * Wraps the system loader behind integer handles. The folder is set first if one is wanted, then a
 * library is loaded directly or through a cache the caller owns, and its handle is passed on to
 * look up functions. Nothing here closes a library, so a cached handle is not invalidated by this
 * code.
 */
#include "foundation/shared_library.h"

#include <dlfcn.h>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/path.h"

namespace qv {

std::string shared_library_path;

bool SetSharedLibraryPath(const char *path) {
	shared_library_path = path ? path : "";
	return true;
}

static SharedLib load_failed(const std::string &path, const char *reason) {
	error(format("LoadSharedLibrary('%1') failed, reason: %2").arg(path).arg(reason).c_str());
	return 0;
}

SharedLib LoadSharedLibrary(const char *path) {
	const std::string given = path ? path : "";
	// The loader answers an empty name with the program itself, whose lookups search every library.
	if (given.empty())
		return load_failed(given, "no path");
	const std::string full = PathJoin(shared_library_path, given);
	// RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
	// library's symbols from resolving those of libraries loaded afterwards.
	void *lib = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!lib)
		lib = dlopen(given.c_str(), RTLD_NOW | RTLD_LOCAL);
	// The reason logged is that of the second attempt, with the path as given.
	if (!lib)
		return load_failed(given, dlerror());
	return reinterpret_cast<uintptr_t>(lib);
}

SharedLib LoadCachedSharedLibrary(std::map<std::string, SharedLib> &cache, const char *path) {
	const std::string given = path ? path : "";
	auto i = cache.find(given);
	if (i == cache.end())
		i = cache.emplace(given, LoadSharedLibrary(given.c_str())).first;
	return i->second;
}

void *GetFunctionPointer(const SharedLib &lib, const char *name) {
	// dlsym with a null handle would search every library of the process.
	if (!lib) {
		error(format("GetFunctionPointer('%1') failed, reason: %2").arg(name).arg("no library").c_str());
		return nullptr;
	}
	// Drops any older error, so that the text read below belongs to this lookup.
	dlerror();
	void *symbol = dlsym(reinterpret_cast<void *>(uintptr_t(lib)), name ? name : "");
	if (!symbol)
		error(format("GetFunctionPointer('%1') failed, reason: %2").arg(name).arg(dlerror()).c_str());
	return symbol;
}

} // namespace qv
