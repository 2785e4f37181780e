// Expectations shared by the splat tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/splat/gaussian_splat_internal.h"

namespace qv_splat_test {

// Wraps without copying: the string must outlive the Data.
inline qv::Data Wrap(const std::string &bytes) { return qv::Data(bytes.data(), bytes.size()); }

// A failure leaves nothing but its message.
inline void ExpectEmptyFailure(const qv::GaussianSplatDataResult &r, const std::string &context = {}) {
	EXPECT_FALSE(r.ok) << context;
	EXPECT_FALSE(r.message.empty()) << context;
	const qv::GaussianSplatData &d = r.data;
	EXPECT_TRUE(d.base.empty() && d.sh.empty()) << context;
	EXPECT_EQ(d.count + d.source_count + d.sh_degree, 0u) << context;
	EXPECT_TRUE(d.bounds_min.x == 0 && d.bounds_min.y == 0 && d.bounds_min.z == 0) << context;
	EXPECT_TRUE(d.bounds_max.x == 0 && d.bounds_max.y == 0 && d.bounds_max.z == 0) << context;
	EXPECT_FALSE(d.antialiased || d.normalized) << context;
}

// Whatever the input, the result is canonical data with "OK" or an empty failure.
inline void ExpectSoundResult(const qv::GaussianSplatDataResult &r, const std::string &context) {
	if (!r.ok) {
		ExpectEmptyFailure(r, context);
		return;
	}
	EXPECT_EQ(r.message, "OK") << context;
	std::string message;
	EXPECT_TRUE(qv::splat_internal::ValidateCanonical(r.data, message)) << context << ": " << message;
}

inline const float *Record(const qv::GaussianSplatData &d, uint32_t i) { return &d.base[size_t(i) * 16]; }
// Lanes first to first + count - 1 of a record, and a vector's components, for whole comparisons.
inline std::vector<float> Lanes(const float *record, int first, int count) {
	return std::vector<float>(record + first, record + first + count);
}
inline std::vector<float> Xyz(const qv::Vec3 &v) { return {v.x, v.y, v.z}; }

} // namespace qv_splat_test
