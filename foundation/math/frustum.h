// Planes and frustums. A plane is a Vec4 (a, b, c, d): a·x + b·y + c·z + d is positive on the side its
// normal points to. A frustum's six normals point out of the volume, so inside means every plane value ≤ 0.
#pragma once
#include <array>

#include "foundation/math/mat44.h"
#include "foundation/math/minmax.h"

namespace qv {

// Planes in this order, under the script names Top, Bottom, Left, Right, Near, Far. For the engine's
// projections index 0 is the clip plane y = −w (the lower edge of the image) and index 1 y = +w.
using Frustum = std::array<Vec4, 6>;

enum Visibility : uint8_t { V_Outside = 0, V_Inside = 1, V_Clipped = 2 };

// The plane through p with normal n (not normalised).
Vec4 MakePlane(const Vec3 &p, const Vec3 &n);
// The same after moving p as a point and n as a direction by m (n not renormalised).
Vec4 MakePlane(const Vec3 &p, const Vec3 &n, const Mat4 &m);
// The signed distance when the normal has unit length.
float DistanceToPlane(const Vec4 &plane, const Vec3 &p);

// The view-space planes of a projection, from the sums and differences of its rows. The near plane is
// always z = −w in clip space: with depth 0..1 a perspective near plane lies at n·f / (2f − n), about
// half of znear, rather than at znear.
Frustum MakeFrustum(const Mat44 &projection);
// The frustum in world space for a camera whose world transform is mtx.
Frustum MakeFrustum(const Mat44 &projection, const Mat4 &mtx);
// Each plane multiplied by the transpose of InverseFast(mtx) as 4x4; not renormalised.
Frustum TransformFrustum(const Frustum &frustum, const Mat4 &mtx);

// Points farther than distance beyond a plane count as outside it; outside when all are beyond one plane.
Visibility TestVisibility(const Frustum &frustum, uint32_t count, const Vec3 *points, float distance = 0.f);
Visibility TestVisibility(const Frustum &frustum, const Vec3 &origin, float radius);
Visibility TestVisibility(const Frustum &frustum, const MinMax &minmax);

} // namespace qv
