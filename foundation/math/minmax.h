// Axis-aligned box given by its minimum and maximum corners. The tests treat it as closed: points on a
// face are inside. Nothing orders the corners; a box whose mn exceeds mx on an axis contains nothing.
#pragma once
#include "foundation/math/mat4.h"

namespace qv {

struct MinMax {
	// Empty and ready to grow: a union with anything gives that thing.
	constexpr MinMax()
	    : mn(3.40282347e38f, 3.40282347e38f, 3.40282347e38f), mx(-3.40282347e38f, -3.40282347e38f, -3.40282347e38f) {}
	constexpr MinMax(const Vec3 &min, const Vec3 &max) : mn(min), mx(max) {}

	Vec3 mn, mx;
};

enum Axis : uint8_t { A_X = 0, A_Y = 1, A_Z = 2, A_RotX = 3, A_RotY = 4, A_RotZ = 5, A_Last = 6 };

// Every component within 2^-23 (a NaN is never equal).
bool operator==(const MinMax &a, const MinMax &b);

MinMax MinMaxFromPositionSize(const Vec3 &position, const Vec3 &size);
Vec3 GetCenter(const MinMax &minmax);
// The product of the three extents.
float GetArea(const MinMax &minmax);
bool Contains(const MinMax &minmax, const Vec3 &position);
// Boxes that touch overlap.
bool Overlap(const MinMax &a, const MinMax &b);
// The same test on one axis; axes other than A_X, A_Y and A_Z always overlap.
bool Overlap(const MinMax &a, const MinMax &b, Axis axis);
MinMax Union(const MinMax &a, const MinMax &b);
MinMax Union(const MinMax &a, const Vec3 &position);
// The smallest axis-aligned box around the transformed box.
MinMax operator*(const Mat4 &m, const MinMax &minmax);
// The eight corners: the face z = mn.z counter-clockwise from mn, then the face z = mx.z likewise.
void GetMinMaxVertices(const MinMax &minmax, Vec3 *out);
// The centre and half the diagonal.
void ComputeMinMaxBoundingSphere(const MinMax &minmax, Vec3 &center, float &radius);

// Slab test of origin + t·direction, t ≥ 0: [t_min, t_max] is the part inside the box (t_min 0 from inside).
bool IntersectRay(const MinMax &minmax, const Vec3 &origin, const Vec3 &direction, float &t_min, float &t_max);
bool IntersectRay(const MinMax &minmax, const Vec3 &origin, const Vec3 &direction);
// Where the half-line enters the box and the outward normal of that face (zero from inside); normal may be null.
bool ClassifyLine(const MinMax &minmax, const Vec3 &position, const Vec3 &direction, Vec3 &intersection, Vec3 *normal);
// The same for the segment p0 to p1; an end inside the box is the answer itself, with a zero normal.
bool ClassifySegment(const MinMax &minmax, const Vec3 &p0, const Vec3 &p1, Vec3 &intersection, Vec3 *normal);

} // namespace qv
