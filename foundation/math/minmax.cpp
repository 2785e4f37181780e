/*
 * Builds, merges, transforms and queries axis-aligned boxes held as two corners. Rays go through a
 * slab test that yields a parameter range. Lines and segments are first sorted by the side of the
 * box they start on, then tried against each face turned toward that start until a crossing falls
 * within its face. No function keeps state between calls.
 */
#include "foundation/math/minmax.h"

#include <initializer_list>

namespace qv {

namespace {
// Treats x, y and z as three consecutive floats; axis must be 0, 1 or 2, as nothing checks it.
float Component(const Vec3 &v, int axis) { return (&v.x)[axis]; }
float &Component(Vec3 &v, int axis) { return (&v.x)[axis]; }

// Where a point lies against the box on one axis.
enum Side { Below = -1, Within = 0, Above = 1 };

// Border values count as Within, which matches the closed box; a NaN component fails both
// comparisons and is Within too.
Side SideOf(const MinMax &box, const Vec3 &p, int axis) {
	if (Component(p, axis) > Component(box.mx, axis))
		return Above;
	if (Component(p, axis) < Component(box.mn, axis))
		return Below;
	return Within;
}

// Crosses the face of the box that faces a point outside it on an axis; true when the crossing lies on the
// face. from is the start, delta the direction of the line or segment.
bool CrossFace(const MinMax &box, const Vec3 &from, const Vec3 &delta, int axis, Side side, Vec3 &intersection,
               Vec3 *normal) {
	// delta must be non-zero on this axis, which both callers establish first. For a box from 0 to
	// 1, from (3, 0, 0.5) and delta (-1, 0.25, 0), the face is x = 1 and y becomes 0 + 0.25 * (1 -
	// 3) / -1 = 0.5, a hit.
	const float f = side == Above ? Component(box.mx, axis) : Component(box.mn, axis);
	if (normal) {
		*normal = Vec3::Zero;
		Component(*normal, axis) = side == Above ? 1.f : -1.f;
	}
	bool on_face = true;
	for (int b = 0; b < 3; ++b) {
		if (b == axis) {
			// Set to the face itself rather than computed, so rounding cannot move the hit off it.
			Component(intersection, b) = f;
			continue;
		}
		const float v = Component(from, b) + Component(delta, b) * (f - Component(from, axis)) / Component(delta, axis);
		// Written even when the crossing misses the face, so intersection can hold leftovers after
		// a false result.
		Component(intersection, b) = v;
		on_face = on_face && v >= Component(box.mn, b) && v <= Component(box.mx, b);
	}
	return on_face;
}
} // namespace

bool operator==(const MinMax &a, const MinMax &b) { return a.mn == b.mn && a.mx == b.mx; }

MinMax MinMaxFromPositionSize(const Vec3 &position, const Vec3 &size) {
	return {position - size * 0.5f, position + size * 0.5f};
}

Vec3 GetCenter(const MinMax &minmax) { return (minmax.mn + minmax.mx) * 0.5f; }

float GetArea(const MinMax &minmax) {
	return (minmax.mx.x - minmax.mn.x) * (minmax.mx.y - minmax.mn.y) * (minmax.mx.z - minmax.mn.z);
}

bool Contains(const MinMax &minmax, const Vec3 &p) {
	return minmax.mn.x <= p.x && p.x <= minmax.mx.x && minmax.mn.y <= p.y && p.y <= minmax.mx.y && minmax.mn.z <= p.z &&
	       p.z <= minmax.mx.z;
}

bool Overlap(const MinMax &a, const MinMax &b) {
	for (int axis = 0; axis < 3; ++axis)
		if (Component(a.mx, axis) < Component(b.mn, axis) || Component(b.mx, axis) < Component(a.mn, axis))
			return false;
	return true;
}

bool Overlap(const MinMax &a, const MinMax &b, Axis axis) {
	// Larger axis values would index past z in Component, so they are answered before it is
	// called.
	if (axis > A_Z)
		return true;
	// "Not below", as the test of two boxes reads it: a NaN coordinate overlaps in both.
	return Component(b.mn, axis) <= Component(a.mx, axis) && !(Component(b.mx, axis) < Component(a.mn, axis));
}

MinMax Union(const MinMax &a, const MinMax &b) { return {Min(a.mn, b.mn), Max(a.mx, b.mx)}; }

MinMax Union(const MinMax &a, const Vec3 &position) { return {Min(a.mn, position), Max(a.mx, position)}; }

MinMax operator*(const Mat4 &m, const MinMax &minmax) {
	// Starts from the translation; each matrix entry then adds its smaller product to the minimum
	// and its larger one to the maximum, so negative entries need no special case. With entry -2,
	// x from 1 to 3 and translation 5, the products -2 and -6 give -1 and 3.
	MinMax r(GetT(m), GetT(m));
	for (int row = 0; row < 3; ++row)
		for (int column = 0; column < 3; ++column) {
			const float a = m.m[row][column] * Component(minmax.mn, column);
			const float b = m.m[row][column] * Component(minmax.mx, column);
			Component(r.mn, row) += Min(a, b);
			Component(r.mx, row) += Max(a, b);
		}
	return r;
}

// out needs room for eight vertices; entry i + 4 is entry i moved from mn.z to mx.z.
void GetMinMaxVertices(const MinMax &minmax, Vec3 *out) {
	const Vec3 &a = minmax.mn, &b = minmax.mx;
	out[0] = Vec3(a.x, a.y, a.z);
	out[1] = Vec3(b.x, a.y, a.z);
	out[2] = Vec3(b.x, b.y, a.z);
	out[3] = Vec3(a.x, b.y, a.z);
	out[4] = Vec3(a.x, a.y, b.z);
	out[5] = Vec3(b.x, a.y, b.z);
	out[6] = Vec3(b.x, b.y, b.z);
	out[7] = Vec3(a.x, b.y, b.z);
}

void ComputeMinMaxBoundingSphere(const MinMax &minmax, Vec3 &center, float &radius) {
	center = GetCenter(minmax);
	radius = Dist(minmax.mn, minmax.mx) * 0.5f;
}

bool IntersectRay(const MinMax &minmax, const Vec3 &origin, const Vec3 &direction, float &t_min, float &t_max) {
	// Starting at 0 cuts off whatever lies behind the origin.
	t_min = 0.f;
	t_max = 3.40282347e38f;
	for (int a = 0; a < 3; ++a) {
		const float o = Component(origin, a), d = Component(direction, a);
		const float lo = Component(minmax.mn, a), hi = Component(minmax.mx, a);
		// A zero direction takes the parallel branch on all axes, so the result is then whether
		// the origin is in the box.
		if (std::fabs(d) > FloatTolerance) {
			const float inv = 1.f / d;
			const float t1 = inv * (lo - o), t2 = inv * (hi - o);
			// A negative d reaches hi before lo, hence the sorting of t1 and t2.
			t_min = Max(t_min, Min(t1, t2));
			t_max = Min(t_max, Max(t1, t2));
			// Equal bounds pass, so a ray that only touches an edge still hits.
			if (t_min > t_max)
				return false;
		} else if (o < lo || o > hi) {
			return false; // parallel to the slab and outside it
		}
	}
	return true;
}

bool IntersectRay(const MinMax &minmax, const Vec3 &origin, const Vec3 &direction) {
	float t_min, t_max;
	return IntersectRay(minmax, origin, direction, t_min, t_max);
}

bool ClassifyLine(const MinMax &minmax, const Vec3 &position, const Vec3 &direction, Vec3 &intersection, Vec3 *normal) {
	Side side[3];
	bool inside = true;
	for (int a = 0; a < 3; ++a) {
		side[a] = SideOf(minmax, position, a);
		inside = inside && side[a] == Within;
		// Beyond a face and not heading back toward it: the line never reaches the box.
		if ((side[a] == Above && Component(direction, a) >= 0.f) ||
		    (side[a] == Below && Component(direction, a) <= 0.f))
			return false;
	}
	if (inside) {
		if (normal)
			*normal = Vec3::Zero;
		intersection = position;
		return true;
	}
	// Up to three faces can look toward the start, tried in x, y, z order, so a hit on a shared
	// edge gets the earlier axis's normal.
	for (int a = 0; a < 3; ++a)
		if (side[a] != Within && CrossFace(minmax, position, direction, a, side[a], intersection, normal))
			return true;
	return false;
}

bool ClassifySegment(const MinMax &minmax, const Vec3 &p0, const Vec3 &p1, Vec3 &intersection, Vec3 *normal) {
	// p0 is tried first and wins when both ends are inside.
	for (const Vec3 *end : {&p0, &p1})
		if (Contains(minmax, *end)) {
			if (normal)
				*normal = Vec3::Zero;
			intersection = *end;
			return true;
		}
	Side side0[3];
	for (int a = 0; a < 3; ++a) {
		side0[a] = SideOf(minmax, p0, a);
		// Both ends beyond the same face.
		if (side0[a] != Within && side0[a] == SideOf(minmax, p1, a))
			return false;
	}
	const Vec3 delta = p1 - p0;
	// The ends differ in side on such an axis, so delta is non-zero there and the crossing lies
	// between p0 and p1 without a check of its parameter.
	for (int a = 0; a < 3; ++a)
		if (side0[a] != Within && CrossFace(minmax, p0, delta, a, side0[a], intersection, normal))
			return true;
	return false;
}

} // namespace qv
