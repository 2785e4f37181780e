// SPZ splat import past the gzip layer: the input is the payload, packed into a gzip member before the
// import, so mutations reach the header and the packed arrays rather than breaking the member's CRC.
#include "engine/splat/splat_fixtures.h"
#include "splat_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const std::string member = qv_splat_test::Gzip(std::string(reinterpret_cast<const char *>(data), size));
	const qv::Data bytes(member.data(), member.size());
	CheckSplatResult(qv::ImportGaussianSplatSPZ(bytes, {0, 3, false}));
	CheckSplatResult(qv::ImportGaussianSplatSPZ(bytes, {2, 1, true}));
	return 0;
}
