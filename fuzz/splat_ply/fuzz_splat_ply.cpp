// PLY splat import. The second options subsample, drop SH degrees and normalise, so every step after the
// header runs too.
#include "splat_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const qv::Data bytes(data, size);
	CheckSplatResult(qv::ImportGaussianSplatPLY(bytes, {0, 3, false}));
	CheckSplatResult(qv::ImportGaussianSplatPLY(bytes, {2, 1, true}));
	return 0;
}
