// Zip packages through the asset file system.
#include "support/package_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	// Only these names are looked up in the mounted package; two differ in case alone, and one
	// ends in a slash as a folder does.
	static const char *const names[] = {"stored.txt", "deflated.txt", "dir/",     "readme.txt", "dir/sub/deep.txt",
	                                    "Case.txt",   "case.txt",     "big.bin",  "over.bin",   "lying.bin",
	                                    "lying.txt"};
	qv_fuzz::ReadAsPackage(data, size, names, sizeof names / sizeof *names);
	return 0;
}
