// Small geometries written as positions and polygons, and comparisons of the values the tools produce.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/geometry/geometry.h"

namespace qv_test {

// Polygons as vertex lists, with a material each (0 when not given). Per-corner arrays stay empty.
inline qv::Geometry MakeGeometry(std::vector<qv::Vec3> vtx, const std::vector<std::vector<uint32_t>> &polygons,
                                 const std::vector<uint8_t> &materials = {}) {
	qv::Geometry geo;
	geo.vtx = std::move(vtx);
	for (size_t p = 0; p < polygons.size(); ++p) {
		geo.pol.push_back({uint8_t(polygons[p].size()), p < materials.size() ? materials[p] : uint8_t(0)});
		geo.binding.insert(geo.binding.end(), polygons[p].begin(), polygons[p].end());
	}
	return geo;
}

inline void ExpectVec3Near(const qv::Vec3 &actual, const qv::Vec3 &expected, float tolerance = 1e-5f) {
	EXPECT_NEAR(actual.x, expected.x, tolerance);
	EXPECT_NEAR(actual.y, expected.y, tolerance);
	EXPECT_NEAR(actual.z, expected.z, tolerance);
}

template <typename T> bool SameBytes(const std::vector<T> &a, const std::vector<T> &b) {
	return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every one of the sixteen arrays equal, byte for byte.
inline bool SameGeometry(const qv::Geometry &a, const qv::Geometry &b) {
	bool same = SameBytes(a.vtx, b.vtx) && SameBytes(a.pol, b.pol) && SameBytes(a.binding, b.binding) &&
	            SameBytes(a.normal, b.normal) && SameBytes(a.color, b.color) && SameBytes(a.tangent, b.tangent) &&
	            SameBytes(a.skin, b.skin) && SameBytes(a.bind_pose, b.bind_pose);
	for (int set = 0; set < 8; ++set)
		same = same && SameBytes(a.uv[set], b.uv[set]);
	return same;
}

} // namespace qv_test
