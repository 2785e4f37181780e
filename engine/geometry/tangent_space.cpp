#include "engine/geometry/tangent_space.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "foundation/math/vector.h"

namespace qv {

namespace {

struct Corner {
	int face, corner;
	Vec3 pos, normal; // as given: the merge key with uv
	tVec2<float> uv;
	Vec3 unit_normal; // finite, unit or zero
	Vec3 tangent;     // unit and orthogonal to unit_normal, or zero where the mapping gives none
	float sign;       // handedness of the mapping
	float angle;      // corner angle, the corner's weight in a merged tangent
};

bool IsFinite(const Vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// v without its component along the unit vector n, normalised; zero when little or nothing is left.
Vec3 OrthogonalUnit(const Vec3 &v, const Vec3 &n) {
	const Vec3 t = v - n * Dot(n, v);
	const float length = Len(t);
	if (!(length > 1e-20f) || !IsFinite(t))
		return {0.f, 0.f, 0.f};
	return t * (1.f / length);
}

// Some unit vector orthogonal to n, for corners whose mapping gives no direction.
Vec3 AnyOrthogonalUnit(const Vec3 &n) {
	const Vec3 a = Abs(n);
	const Vec3 axis =
	    a.x <= a.y && a.x <= a.z ? Vec3(1.f, 0.f, 0.f) : (a.y <= a.z ? Vec3(0.f, 1.f, 0.f) : Vec3(0.f, 0.f, 1.f));
	return OrthogonalUnit(axis, n);
}

Vec3 ReadVec3(void (*read)(const TangentSpaceContext *, float *, int, int), const TangentSpaceContext *context,
              int face, int corner) {
	float v[3] = {0.f, 0.f, 0.f};
	read(context, v, face, corner);
	return {v[0], v[1], v[2]};
}

// The tangent and handedness that the corner's two edges and their texture-coordinate deltas give.
void ComputeCornerTangent(Corner &corner, const Corner &previous, const Corner &next) {
	const Vec3 e1 = next.pos - corner.pos, e2 = previous.pos - corner.pos;
	const tVec2<float> d1 = next.uv - corner.uv, d2 = previous.uv - corner.uv;

	corner.angle = std::atan2(Len(Cross(e1, e2)), Dot(e1, e2));
	if (!std::isfinite(corner.angle))
		corner.angle = 0.f;

	// Solving e1 = d1.x T + d1.y B, e2 = d2.x T + d2.y B; only the directions matter, so det is used for its sign.
	const float det = d1.x * d2.y - d2.x * d1.y;
	corner.tangent = {0.f, 0.f, 0.f};
	corner.sign = 1.f;
	if (!(det != 0.f) || !std::isfinite(det))
		return;
	const float orientation = det > 0.f ? 1.f : -1.f;
	const Vec3 tangent = (e1 * d2.y - e2 * d1.y) * orientation;
	const Vec3 bitangent = (e2 * d1.x - e1 * d2.x) * orientation;

	corner.tangent = OrthogonalUnit(tangent, corner.unit_normal);
	if (Dot(Cross(corner.unit_normal, corner.tangent), bitangent) < 0.f)
		corner.sign = -1.f;
}

std::array<uint32_t, 8> MergeKey(const Corner &c) {
	const float values[8] = {c.pos.x, c.pos.y, c.pos.z, c.normal.x, c.normal.y, c.normal.z, c.uv.x, c.uv.y};
	std::array<uint32_t, 8> key;
	for (int i = 0; i < 8; ++i) {
		const float value = values[i] == 0.f ? 0.f : values[i]; // -0 and 0 are one value
		std::memcpy(&key[i], &value, sizeof value);
	}
	return key;
}

// Corners of one merge key, in corner order: each joins the first cluster whose first member has its
// handedness and a tangent within the threshold; a cluster's tangent is its members' angle-weighted mean.
// Corners whose mapping gives no tangent join the first cluster, taking its handedness, or one of their own.
void MergeGroup(std::vector<Corner> &corners, const std::vector<size_t> &group, float min_cos) {
	std::vector<std::vector<size_t>> clusters;
	auto add = [&](size_t i, bool any_tangent) {
		const Corner &c = corners[i];
		auto joins = [&](const std::vector<size_t> &cluster) {
			const Corner &seed = corners[cluster.front()];
			return any_tangent || (seed.sign == c.sign && Dot(seed.tangent, c.tangent) >= min_cos);
		};
		auto cluster = std::find_if(clusters.begin(), clusters.end(), joins);
		if (cluster == clusters.end())
			clusters.push_back({i});
		else
			cluster->push_back(i);
	};
	for (const size_t i : group)
		if (Len2(corners[i].tangent) != 0.f)
			add(i, false);
	for (const size_t i : group)
		if (Len2(corners[i].tangent) == 0.f)
			add(i, true);

	for (const auto &cluster : clusters) {
		const Vec3 normal = corners[cluster.front()].unit_normal;
		const float sign = corners[cluster.front()].sign;
		Vec3 weighted(0.f), plain(0.f);
		for (const size_t i : cluster) {
			weighted = weighted + corners[i].tangent * corners[i].angle;
			plain = plain + corners[i].tangent;
		}
		Vec3 tangent = OrthogonalUnit(weighted, normal);
		if (Len2(tangent) == 0.f)
			tangent = OrthogonalUnit(plain, normal);
		if (Len2(tangent) == 0.f)
			tangent = AnyOrthogonalUnit(normal);
		if (Len2(tangent) == 0.f)
			tangent = {1.f, 0.f, 0.f}; // no usable normal either
		for (const size_t i : cluster) {
			corners[i].tangent = tangent;
			corners[i].sign = sign;
		}
	}
}

} // namespace

bool genTangSpace(const TangentSpaceContext *context, float angular_threshold) {
	const TangentSpaceCallbacks *cb = context ? context->callbacks : nullptr;
	if (!cb || !cb->getNumFaces || !cb->getNumVerticesOfFace || !cb->getPosition || !cb->getNormal ||
	    !cb->getTexCoord || !cb->setTSpaceBasic)
		return false;

	std::vector<Corner> corners;
	const int face_count = cb->getNumFaces(context);
	for (int face = 0; face < face_count; ++face) {
		const int count = cb->getNumVerticesOfFace(context, face);
		if (count != 3 && count != 4)
			continue;

		const size_t first = corners.size();
		for (int k = 0; k < count; ++k) {
			Corner c{};
			c.face = face;
			c.corner = k;
			c.pos = ReadVec3(cb->getPosition, context, face, k);
			c.normal = ReadVec3(cb->getNormal, context, face, k);
			float uv[2] = {0.f, 0.f};
			cb->getTexCoord(context, uv, face, k);
			c.uv = {uv[0], uv[1]};
			c.unit_normal = IsFinite(c.normal) ? Normalize(c.normal) : Vec3(0.f);
			corners.push_back(c);
		}
		for (int k = 0; k < count; ++k)
			ComputeCornerTangent(corners[first + k], corners[first + (k + count - 1) % count],
			                     corners[first + (k + 1) % count]);
	}

	// Corners of one key are consecutive after a stable sort, still in corner order.
	std::vector<std::array<uint32_t, 8>> keys(corners.size());
	for (size_t i = 0; i < corners.size(); ++i)
		keys[i] = MergeKey(corners[i]);
	std::vector<size_t> order(corners.size());
	std::iota(order.begin(), order.end(), size_t(0));
	std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

	// A small slack so that an angle of 0 still merges equal tangents that rounding left a hair apart.
	const float min_cos =
	    angular_threshold >= 180.f ? -2.f : std::cos(std::max(angular_threshold, 0.f) * 0.017453292f) - 1e-6f;
	std::vector<size_t> group;
	for (size_t begin = 0; begin < order.size();) {
		size_t end = begin + 1;
		while (end < order.size() && keys[order[end]] == keys[order[begin]])
			++end;
		group.assign(order.begin() + begin, order.begin() + end);
		MergeGroup(corners, group, min_cos);
		begin = end;
	}

	for (const Corner &c : corners) {
		const float tangent[3] = {c.tangent.x, c.tangent.y, c.tangent.z};
		cb->setTSpaceBasic(context, tangent, c.sign, c.face, c.corner);
	}
	return true;
}

} // namespace qv
