// Headerless 32-byte splat import, whole and subsampled with normalisation.
#include "splat_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const qv::Data bytes(data, size);
	CheckSplatResult(qv::ImportGaussianSplatBinary(bytes, {0, 0, false}));
	CheckSplatResult(qv::ImportGaussianSplatBinary(bytes, {2, 3, true}));
	return 0;
}
