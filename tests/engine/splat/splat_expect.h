// Expectations shared by the splat tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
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

// A canonical set of count splats of the degree with varied values: rotations away from the axes, SH values
// of both signs, bounds set.
inline qv::GaussianSplatData MakeCanonical(uint32_t count, uint32_t sh_degree) {
	qv::GaussianSplatData d;
	d.count = d.source_count = count;
	d.sh_degree = sh_degree;
	const uint32_t n = qv::splat_internal::ShCoefficientCount(sh_degree);
	d.base.assign(size_t(count) * 16, 0.f);
	d.sh.assign(size_t(count) * n * 4, 0.f);
	qv::splat_internal::BoundsBox box;
	for (uint32_t i = 0; i < count; ++i) {
		const float t = float(i);
		const float position[3] = {std::sin(t) * 10.f, t * 0.05f - 3.f, std::cos(t * 0.7f)};
		const float scale[3] = {0.01f + 0.001f * float(i % 97), 0.2f, 1.f + float(i % 5)};
		const float q[4] = {1.f, 0.3f * std::sin(t), -0.2f * std::cos(t), 0.1f * float(i % 3)};
		float rotation[4];
		qv::splat_internal::NormalizeQuaternion(q, rotation);
		const float dc[3] = {0.5f * std::sin(t * 0.3f), -1.f + 0.01f * float(i % 50), 2.f};
		qv::splat_internal::StoreBaseRecord(&d.base[size_t(i) * 16], position, float(i % 11) / 10.f, scale, rotation,
		                                    dc);
		box.Add(position[0], position[1], position[2]);
		for (uint32_t k = 0; k < n; ++k)
			for (uint32_t c = 0; c < 3; ++c)
				d.sh[(size_t(i) * n + k) * 4 + c] = std::sin(t + float(k * 3 + c)) * 0.5f;
	}
	d.bounds_min = box.min;
	d.bounds_max = box.max;
	return d;
}

} // namespace qv_splat_test
