// The splat container reader. What it accepts must write again in both storages.
#include "splat_result.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const qv::GaussianSplatDataResult r = qv::ReadGaussianSplatData(qv::Data(data, size));
	CheckSplatResult(r);
	if (!r.ok)
		return 0;
	for (qv::GaussianSplatStorage storage : {qv::GSS_Float32, qv::GSS_Quantized}) {
		qv::Data out;
		qv::GaussianSplatWriteStats stats;
		if (!qv::WriteGaussianSplatData(r.data, out, nullptr, {storage}, &stats))
			std::abort();
	}
	return 0;
}
