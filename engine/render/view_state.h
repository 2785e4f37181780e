// What a camera sees, for culling and for drawing that faces the camera.
#pragma once

#include "foundation/math/frustum.h"
#include "foundation/math/mat4.h"
#include "foundation/math/mat44.h"

namespace qv {

struct ViewState {
	Frustum frustum; // world space
	Mat44 proj;
	Mat4 view; // inverse of the camera's world matrix
};

ViewState ComputeOrthographicViewState(const Mat4 &world, float size, float znear, float zfar,
                                       const tVec2<float> &aspect_ratio, const tVec2<float> &offset);
ViewState ComputePerspectiveViewState(const Mat4 &world, float fov, float znear, float zfar,
                                      const tVec2<float> &aspect_ratio, const tVec2<float> &offset,
                                      const tVec2<float> &projection_offset);

// Placed at position, turned as the camera is, scaled by scale.
Mat4 ComputeBillboardMat4(const Vec3 &position, const ViewState &view_state, const Vec3 &scale);

} // namespace qv
