/*
 * Extracts six outward planes from a projection, moves them into another space, and classifies
 * points, spheres and boxes against them. Distances and radii are true lengths only while the
 * normals have unit length. V_Clipped means that no single plane ruled the shape out, so it may
 * still miss the volume near a corner.
 */
#include "foundation/math/frustum.h"

namespace qv {

Vec4 MakePlane(const Vec3 &p, const Vec3 &n) { return {n.x, n.y, n.z, -Dot(p, n)}; }

Vec4 MakePlane(const Vec3 &p, const Vec3 &n, const Mat4 &m) { return MakePlane(m * p, Mat3(m) * n); }

float DistanceToPlane(const Vec4 &plane, const Vec3 &p) {
	return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

Frustum MakeFrustum(const Mat44 &projection) {
	const Vec4 r0 = GetRow(projection, 0), r1 = GetRow(projection, 1), r2 = GetRow(projection, 2),
	           r3 = GetRow(projection, 3);
	Frustum frustum = {r3 + r1, r3 - r1, r3 + r0, r3 - r0, r3 + r2, r3 - r2};
	for (Vec4 &plane : frustum) {
		const float length = Len(Vec3(plane));
		// Dividing all four components by the normal's length makes w a distance too: (0, 3, 4,
		// 10) becomes (0, -0.6, -0.8, -2).
		plane = (plane / length) * -1.f; // normals out of the volume
	}
	return frustum;
}

Frustum MakeFrustum(const Mat44 &projection, const Mat4 &mtx) { return TransformFrustum(MakeFrustum(projection), mtx); }

Frustum TransformFrustum(const Frustum &frustum, const Mat4 &mtx) {
	// With the inverse transpose, a moved point scores against the moved plane what the original
	// point scored against the original plane.
	const Mat44 m = Transpose(Mat44(InverseFast(mtx)));
	Frustum out;
	for (size_t i = 0; i < frustum.size(); ++i)
		out[i] = m * frustum[i];
	return out;
}

Visibility TestVisibility(const Frustum &frustum, uint32_t count, const Vec3 *points, float distance) {
	if (count == 0)
		return V_Outside;
	bool any_beyond = false;
	for (const Vec4 &plane : frustum) {
		uint32_t beyond = 0;
		for (uint32_t i = 0; i < count; ++i)
			if (DistanceToPlane(plane, points[i]) > distance)
				++beyond;
		if (beyond == count)
			return V_Outside;
		any_beyond = any_beyond || beyond > 0;
	}
	return any_beyond ? V_Clipped : V_Inside;
}

Visibility TestVisibility(const Frustum &frustum, const Vec3 &origin, float radius) {
	bool inside = true;
	for (const Vec4 &plane : frustum) {
		const float d = DistanceToPlane(plane, origin);
		if (d > radius)
			return V_Outside;
		inside = inside && d <= -radius;
	}
	return inside ? V_Inside : V_Clipped;
}

Visibility TestVisibility(const Frustum &frustum, const MinMax &minmax) {
	// Twice the centre and twice the half extents: no halving needed.
	const Vec3 S = minmax.mn + minmax.mx, E = minmax.mx - minmax.mn;
	bool inside = true;
	for (const Vec4 &plane : frustum) {
		const Vec3 n(plane);
		// For a box from 1 to 3 in x and the plane x = 2, a = 4, b = 2 and w2 = 4: neither 2 > 4
		// nor 6 <= 4 holds, so the box is clipped.
		const float a = Dot(n, S), b = Dot(Abs(n), E), w2 = -2.f * plane.w;
		if (a - b > w2)
			return V_Outside;
		inside = inside && a + b <= w2;
	}
	return inside ? V_Inside : V_Clipped;
}

} // namespace qv
