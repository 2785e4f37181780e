// Camera projections: the clip-space conventions set at renderer start-up, field of view and zoom factor,
// perspective, orthographic and pixel-space projection matrices, the depth range of a projection, and
// projection between view, clip and screen space. View space looks along +Z with +X right and +Y up.
#pragma once
#include "foundation/math/mat44.h"

namespace qv {

// The renderer's clip-space conventions; read by every builder and extractor at the moment of the call.
struct NDCInfos {
	bool origin_bottom_left; // the frame buffer's origin is its lower-left corner (only reported back)
	bool homogeneous_depth;  // clip depth runs from −1 (near) to 1 (far); otherwise from 0 to 1
};
extern NDCInfos g_ndcInfos;

void SetNDCInfos(bool origin_bottom_left, bool homogeneous_depth);
const NDCInfos &GetNDCInfos();

// 1 / tan(fov / 2) with fov clamped to [0.1°, 179.9°]; and back.
float FovToZoomFactor(float fov);
float ZoomFactorToFov(float zoom_factor);
tVec2<float> ComputeAspectRatioX(float width, float height); // (width / height, 1)
tVec2<float> ComputeAspectRatioY(float width, float height); // (1, height / width)

// offset is added before the division by w (its effect shrinks with depth); center_offset shifts the
// whole projected image (a lens shift).
Mat44 ComputePerspectiveProjectionMatrix(float znear, float zfar, float zoom_factor, const tVec2<float> &aspect_ratio,
                                         const tVec2<float> &offset = tVec2<float>::Zero,
                                         const tVec2<float> &center_offset = tVec2<float>::Zero);
// size is the extent of the view along the axis whose aspect component is 1.
Mat44 ComputeOrthographicProjectionMatrix(float znear, float zfar, float size, const tVec2<float> &aspect_ratio,
                                          const tVec2<float> &offset = tVec2<float>::Zero);
// Pixel coordinates: (0, 0) at the lower-left corner when y_up, at the upper-left corner otherwise.
Mat44 Compute2DProjectionMatrix(float znear, float zfar, float res_x, float res_y, bool y_up);

float ExtractZoomFactorFromProjectionMatrix(const Mat44 &m, const tVec2<float> &aspect_ratio);
void ExtractZRangeFromPerspectiveProjectionMatrix(const Mat44 &m, float &znear, float &zfar);
void ExtractZRangeFromOrthographicProjectionMatrix(const Mat44 &m, float &znear, float &zfar);
// Orthographic when m33 is not 0, else perspective.
void ExtractZRangeFromProjectionMatrix(const Mat44 &m, float &znear, float &zfar);

// Each is false, leaving its output unwritten, when the homogeneous w is 0 or negative (a point at or
// behind the camera's plane). The Ortho forms do not divide by w.
bool ProjectToClipSpace(const Mat44 &proj, const Vec3 &view, Vec3 &clip);
bool ProjectOrthoToClipSpace(const Mat44 &proj, const Vec3 &view, Vec3 &clip);
bool UnprojectFromClipSpace(const Mat44 &inv_proj, const Vec3 &clip, Vec3 &view);
bool UnprojectOrthoFromClipSpace(const Mat44 &inv_proj, const Vec3 &clip, Vec3 &view);
// Screen space: pixels from the lower-left corner, y up; z is the clip depth unchanged.
Vec3 ClipSpaceToScreenSpace(const Vec3 &clip, const tVec2<float> &resolution);
Vec3 ScreenSpaceToClipSpace(const Vec3 &screen, const tVec2<float> &resolution);
bool ProjectToScreenSpace(const Mat44 &proj, const Vec3 &view, const tVec2<float> &resolution, Vec3 &screen);
bool ProjectOrthoToScreenSpace(const Mat44 &proj, const Vec3 &view, const tVec2<float> &resolution, Vec3 &screen);
bool UnprojectFromScreenSpace(const Mat44 &inv_proj, const Vec3 &screen, const tVec2<float> &resolution, Vec3 &view);
bool UnprojectOrthoFromScreenSpace(const Mat44 &inv_proj, const Vec3 &screen, const tVec2<float> &resolution,
                                   Vec3 &view);
// The clip depth of view depth z under a perspective matrix.
float ProjectZToClipSpace(float z, const Mat44 &proj);
// The ray from a camera at world through pixel (x, y); direction is not normalised.
bool WorldRaycastScreenPos(float x, float y, float width, float height, const Mat44 &inv_proj, const Mat4 &world,
                           Vec3 &origin, Vec3 &direction);

} // namespace qv
