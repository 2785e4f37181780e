// A fuzz input mounted as a package of the asset file system, then the entry names the seeds use read.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/assets.h"
#include "support/quiet_log.h"

namespace qv_fuzz {

inline void ReadAsPackage(const uint8_t *data, size_t size, const char *const *names, size_t count) {
	static const std::string path = [] {
		SilenceLog();
		return "/tmp/qv_fuzz_package_" + std::to_string(getpid());
	}();
	if (FILE *file = std::fopen(path.c_str(), "wb")) {
		std::fwrite(data, 1, size, file);
		std::fclose(file);
	}
	if (!qv::AddAssetsPackage(path.c_str()))
		return;
	for (size_t i = 0; i < count; ++i)
		if (qv::IsAssetFile(names[i]))
			qv::AssetToString(names[i]);
	qv::RemoveAssetsPackage(path.c_str());
}

} // namespace qv_fuzz
