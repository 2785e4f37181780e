// Tolerance comparisons for math values, with the failing elements in the message.
#pragma once
#include <gtest/gtest.h>

#include "foundation/math/quaternion.h"

#include <cmath>
#include <random>

namespace qv_test {

inline ::testing::AssertionResult Near(const qv::Vec3 &a, const qv::Vec3 &b, float tolerance = 1e-5f) {
	if (qv::AlmostEqual(a, b, tolerance))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
	                                     << ", " << b.z << ")";
}

inline ::testing::AssertionResult Near(const qv::Vec4 &a, const qv::Vec4 &b, float tolerance = 1e-5f) {
	if (qv::AlmostEqual(a, b, tolerance))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
	                                     << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline ::testing::AssertionResult Near(const qv::Quaternion &a, const qv::Quaternion &b, float tolerance = 1e-5f) {
	return Near(qv::Vec4(a.x, a.y, a.z, a.w), qv::Vec4(b.x, b.y, b.z, b.w), tolerance);
}

// Element-wise comparison of any matrix type with a float m[R][C] member.
template <typename M>::testing::AssertionResult NearMatrix(const M &a, const M &b, float tolerance = 1e-5f) {
	constexpr int rows = sizeof(a.m) / sizeof(a.m[0]), columns = sizeof(a.m[0]) / sizeof(float);
	for (int r = 0; r < rows; ++r)
		for (int c = 0; c < columns; ++c)
			if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance))
				return ::testing::AssertionFailure()
				       << "element m" << r << c << ": " << a.m[r][c] << " vs " << b.m[r][c];
	return ::testing::AssertionSuccess();
}

// A matrix of any type with a float m[R][C] member, its elements random and of mixed magnitudes (2^-12 to 2^12),
// so that sums of their products come out otherwise when added in another order or fused.
template <typename M> M MixedMagnitudeMatrix(std::mt19937 &rng) {
	std::uniform_real_distribution<float> mantissa(-1.f, 1.f);
	std::uniform_int_distribution<int> exponent(-12, 12);
	M m;
	for (auto &row : m.m)
		for (float &e : row)
			e = std::ldexp(mantissa(rng), exponent(rng));
	return m;
}

} // namespace qv_test
