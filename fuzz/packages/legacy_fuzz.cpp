// The engine's own packages ("CRAN", "DRAN") through the asset file system.
#include "support/package_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const char *const names[] = {"stored", "zlib", "lzma", "deep/entry", "empty"};
	qv_fuzz::ReadAsPackage(data, size, names, sizeof names / sizeof *names);
	return 0;
}
