// SPZ splat import: the gzip member, the inflation and the packed arrays, whole and subsampled with
// normalisation and fewer SH degrees.
#include "splat_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const qv::Data bytes(data, size);
	CheckSplatResult(qv::ImportGaussianSplatSPZ(bytes, {0, 3, false}));
	CheckSplatResult(qv::ImportGaussianSplatSPZ(bytes, {2, 1, true}));
	return 0;
}
