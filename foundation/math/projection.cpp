/*
 * Builds projection matrices, reads zoom and depth range back out of them, and carries points
 * between view, clip and screen space. The builders and depth extractors consult one process-wide
 * convention record, so it must be set before the first matrix is built and stay the same until
 * that matrix is read back. The point functions ignore the record: they funnel through one helper
 * that multiplies, checks w and optionally divides.
 */
#include "foundation/math/projection.h"

namespace qv {

NDCInfos g_ndcInfos = {false, false};

// Matrices built earlier keep the old depth convention; changing it here does not convert them.
void SetNDCInfos(bool origin_bottom_left, bool homogeneous_depth) {
	g_ndcInfos.origin_bottom_left = origin_bottom_left;
	g_ndcInfos.homogeneous_depth = homogeneous_depth;
}

const NDCInfos &GetNDCInfos() { return g_ndcInfos; }

float FovToZoomFactor(float fov) {
	// The clamp keeps the tangent away from 0, where the zoom would be infinite, and from the
	// quarter turn, where it blows up and changes sign. A fov of pi / 2 gives zoom 1.
	const float half = fov < 0.0017453294f ? 0.00087266468f : Min(fov, 3.1398473f) / 2.f;
	return 1.f / Tan(half);
}

float ZoomFactorToFov(float zoom_factor) { return 2.f * ATan(1.f / zoom_factor); }

// For 1600 by 800 this gives (2, 1): x is scaled down by half and the vertical field keeps its
// size. The Y form gives (1, 0.5) and keeps the horizontal one.
tVec2<float> ComputeAspectRatioX(float width, float height) { return {width / height, 1.f}; }
tVec2<float> ComputeAspectRatioY(float width, float height) { return {1.f, height / width}; }

namespace {
// The depth row's scale Z and offset W of an orthographic or 2D projection.
void LinearDepth(float n, float f, float &Z, float &W) {
	// n and f must differ. For n = 1 and f = 3 this gives Z = 1, W = -2, mapping 1 to -1 and 3 to
	// 1; the other branch gives 0.5 and -0.5, mapping them to 0 and 1.
	if (g_ndcInfos.homogeneous_depth) {
		Z = 2.f / (f - n);
		W = -(n + f) / (f - n);
	} else {
		Z = 1.f / (f - n);
		W = -Z * n;
	}
}

bool Project(const Mat44 &m, const Vec3 &p, Vec3 &out, bool divide) {
	const Vec4 h = m * Vec4(p, 1.f);
	// Written as a negated comparison so that a NaN w is refused as well.
	if (!(h.w > 0.f))
		return false;
	out = divide ? Vec3(h.x / h.w, h.y / h.w, h.z / h.w) : Vec3(h.x, h.y, h.z);
	return true;
}
} // namespace

Mat44 ComputePerspectiveProjectionMatrix(float znear, float zfar, float zoom_factor, const tVec2<float> &aspect_ratio,
                                         const tVec2<float> &offset, const tVec2<float> &center_offset) {
	const float n = znear, f = zfar;
	float Z, W;
	// Z and W are chosen for use after the division by view depth. With n = 1 and f = 3 the
	// homogeneous pair is 2 and -3: depth 1 gives (2 - 3) / 1 = -1, depth 3 gives (6 - 3) / 3 = 1.
	if (g_ndcInfos.homogeneous_depth) {
		Z = (n + f) / (f - n);
		W = f * -2.f * n / (f - n);
	} else {
		Z = f / (f - n);
		W = -Z * n;
	}
	Mat44 m;
	m.m[0][0] = zoom_factor / aspect_ratio.x;
	m.m[0][2] = center_offset.x;
	m.m[0][3] = offset.x;
	m.m[1][1] = zoom_factor / aspect_ratio.y;
	m.m[1][2] = center_offset.y;
	m.m[1][3] = offset.y;
	m.m[2][2] = Z;
	m.m[2][3] = W;
	// Makes w equal to the view depth. The corner entry m33 is left alone and has to be 0, which
	// is how the depth extractor recognises a perspective matrix.
	m.m[3][2] = 1.f;
	return m;
}

Mat44 ComputeOrthographicProjectionMatrix(float znear, float zfar, float size, const tVec2<float> &aspect_ratio,
                                          const tVec2<float> &offset) {
	Mat44 m;
	// With size 10 and aspect (2, 1), y = 5 and x = 10 both land on 1.
	m.m[0][0] = (2.f / size) / aspect_ratio.x;
	m.m[0][3] = offset.x;
	m.m[1][1] = (2.f / size) / aspect_ratio.y;
	m.m[1][3] = offset.y;
	LinearDepth(znear, zfar, m.m[2][2], m.m[2][3]);
	m.m[3][3] = 1.f;
	return m;
}

Mat44 Compute2DProjectionMatrix(float znear, float zfar, float res_x, float res_y, bool y_up) {
	Mat44 m;
	m.m[0][0] = 2.f / res_x;
	m.m[0][3] = -1.f;
	m.m[1][1] = 2.f / res_y;
	m.m[1][3] = -1.f;
	LinearDepth(znear, zfar, m.m[2][2], m.m[2][3]);
	m.m[3][3] = 1.f;
	if (!y_up) {
		// Pixel row 0 on the upper edge.
		m.m[1][1] = -m.m[1][1];
		// The offset flips along with the scale: y = 0 then maps to 1 and y = res_y to -1.
		m.m[1][3] = -m.m[1][3];
	}
	return m;
}

// Needs the aspect ratio the matrix was built with; an orthographic matrix yields 2 / size
// instead.
float ExtractZoomFactorFromProjectionMatrix(const Mat44 &m, const tVec2<float> &aspect_ratio) {
	return m.m[1][1] * aspect_ratio.y;
}

void ExtractZRangeFromPerspectiveProjectionMatrix(const Mat44 &m, float &znear, float &zfar) {
	const float Z = m.m[2][2], W = m.m[2][3];
	// Solves (z * Z + W) / z = d for z, giving -W / (Z - d), with d the clip depth of the plane:
	// -1 or 0 for near, 1 for far.
	znear = g_ndcInfos.homogeneous_depth ? -W / (Z + 1.f) : -W / Z;
	zfar = -W / (Z - 1.f);
}

void ExtractZRangeFromOrthographicProjectionMatrix(const Mat44 &m, float &znear, float &zfar) {
	const float Z = m.m[2][2], W = m.m[2][3];
	// Here depth is z * Z + W with no division, so z = (d - W) / Z for the same plane depths d.
	znear = g_ndcInfos.homogeneous_depth ? -(W + 1.f) / Z : -W / Z;
	zfar = -(W - 1.f) / Z;
}

void ExtractZRangeFromProjectionMatrix(const Mat44 &m, float &znear, float &zfar) {
	if (m.m[3][3] != 0.f)
		ExtractZRangeFromOrthographicProjectionMatrix(m, znear, zfar);
	else
		ExtractZRangeFromPerspectiveProjectionMatrix(m, znear, zfar);
}

bool ProjectToClipSpace(const Mat44 &proj, const Vec3 &view, Vec3 &clip) { return Project(proj, view, clip, true); }
bool ProjectOrthoToClipSpace(const Mat44 &proj, const Vec3 &view, Vec3 &clip) {
	return Project(proj, view, clip, false);
}
// The inverse of a perspective matrix returns the view point scaled by 1 / w, with 1 / w as its
// own w, so the same division restores it.
bool UnprojectFromClipSpace(const Mat44 &inv_proj, const Vec3 &clip, Vec3 &view) {
	return Project(inv_proj, clip, view, true);
}
bool UnprojectOrthoFromClipSpace(const Mat44 &inv_proj, const Vec3 &clip, Vec3 &view) {
	return Project(inv_proj, clip, view, false);
}

Vec3 ClipSpaceToScreenSpace(const Vec3 &clip, const tVec2<float> &resolution) {
	return {(clip.x + 1.f) * resolution.x * 0.5f, (clip.y + 1.f) * resolution.y * 0.5f, clip.z};
}

Vec3 ScreenSpaceToClipSpace(const Vec3 &screen, const tVec2<float> &resolution) {
	return {screen.x / resolution.x * 2.f - 1.f, screen.y / resolution.y * 2.f - 1.f, screen.z};
}

bool ProjectToScreenSpace(const Mat44 &proj, const Vec3 &view, const tVec2<float> &resolution, Vec3 &screen) {
	Vec3 clip;
	if (!ProjectToClipSpace(proj, view, clip))
		return false;
	screen = ClipSpaceToScreenSpace(clip, resolution);
	return true;
}

bool ProjectOrthoToScreenSpace(const Mat44 &proj, const Vec3 &view, const tVec2<float> &resolution, Vec3 &screen) {
	Vec3 clip;
	if (!ProjectOrthoToClipSpace(proj, view, clip))
		return false;
	screen = ClipSpaceToScreenSpace(clip, resolution);
	return true;
}

bool UnprojectFromScreenSpace(const Mat44 &inv_proj, const Vec3 &screen, const tVec2<float> &resolution, Vec3 &view) {
	return UnprojectFromClipSpace(inv_proj, ScreenSpaceToClipSpace(screen, resolution), view);
}

bool UnprojectOrthoFromScreenSpace(const Mat44 &inv_proj, const Vec3 &screen, const tVec2<float> &resolution,
                                   Vec3 &view) {
	return UnprojectOrthoFromClipSpace(inv_proj, ScreenSpaceToClipSpace(screen, resolution), view);
}

// Holds only where w is the view depth, and z must not be 0. With n = 1, f = 3 and a 0 to 1 range,
// z = 2 gives (3 - 1.5) / 2 = 0.75, not the midpoint.
float ProjectZToClipSpace(float z, const Mat44 &proj) { return (z * proj.m[2][2] + proj.m[2][3]) / z; }

bool WorldRaycastScreenPos(float x, float y, float width, float height, const Mat44 &inv_proj, const Mat4 &world,
                           Vec3 &origin, Vec3 &direction) {
	// Depth 1 is the far plane in both depth conventions.
	Vec3 p;
	if (!UnprojectFromScreenSpace(inv_proj, Vec3(x, y, 1.f), tVec2<float>(width, height), p))
		return false;
	origin = GetT(world);
	// origin + direction is the pixel's point on the far plane, so ray parameters 0 to 1 span the
	// view depth.
	direction = world * p - origin;
	return true;
}

} // namespace qv
