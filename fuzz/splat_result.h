// The splat fuzz targets' one property: whatever the input, a result is canonical data or an empty failure.
#pragma once
#include <cstdlib>

#include "engine/splat/gaussian_splat_internal.h"

inline void CheckSplatResult(const qv::GaussianSplatDataResult &r) {
	std::string message;
	const qv::GaussianSplatData &d = r.data;
	const bool sound = r.ok ? r.message == "OK" && qv::splat_internal::ValidateCanonical(d, message)
	                        : !r.message.empty() && d.base.empty() && d.sh.empty() && d.count == 0 &&
	                              d.source_count == 0 && d.sh_degree == 0 && !d.antialiased && !d.normalized &&
	                              d.bounds_min.x == 0 && d.bounds_min.y == 0 && d.bounds_min.z == 0 &&
	                              d.bounds_max.x == 0 && d.bounds_max.y == 0 && d.bounds_max.z == 0;
	if (!sound)
		std::abort();
}
