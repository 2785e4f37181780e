// Scene settings kept as a fraction of one in a byte: rigid-body damping, restitution and friction, the probe's
// parallax.
#pragma once

#include "foundation/math/scalar.h"

#include <cmath>
#include <cstdint>

namespace qv {

// [0, 1] in steps of 1/255, the halves rounded away from zero; NaN is 0.
inline uint8_t EncodeUnitFraction(float x) {
	if (std::isnan(x))
		return 0;
	const float c = x < 0.f ? 0.f : Min(x, 1.f);
	return uint8_t(Round(c * 255.f));
}

inline float DecodeUnitFraction(uint8_t q) { return float(q) / 255.f; }

} // namespace qv
