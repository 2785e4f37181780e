// Time arithmetic that ends at the 64-bit range instead of overflowing: for times that files and scripts give.
#pragma once

#include "foundation/time.h"

#include <limits>

namespace qv {

inline time_ns time_add_saturated(time_ns a, time_ns b) {
	time_ns sum;
	if (__builtin_add_overflow(a, b, &sum))
		return b < 0 ? std::numeric_limits<time_ns>::min() : std::numeric_limits<time_ns>::max();
	return sum;
}

inline time_ns time_sub_saturated(time_ns a, time_ns b) {
	time_ns difference;
	if (__builtin_sub_overflow(a, b, &difference))
		return b > 0 ? std::numeric_limits<time_ns>::min() : std::numeric_limits<time_ns>::max();
	return difference;
}

inline time_ns time_mul_saturated(time_ns a, int64_t b) {
	time_ns product;
	if (__builtin_mul_overflow(a, b, &product))
		return (a < 0) != (b < 0) ? std::numeric_limits<time_ns>::min() : std::numeric_limits<time_ns>::max();
	return product;
}

} // namespace qv
