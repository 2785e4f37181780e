/*
 * Derives a camera's culling frustum and view matrix from its world matrix and a projection, which
 * the two public builders compute for their kind of camera.
 */
#include "engine/render/view_state.h"

#include "foundation/math/projection.h"

namespace qv {

static ViewState MakeViewState(const Mat4 &world, const Mat44 &proj) {
	return {MakeFrustum(proj, world), proj, InverseFast(world)};
}

ViewState ComputeOrthographicViewState(const Mat4 &world, float size, float znear, float zfar,
                                       const tVec2<float> &aspect_ratio, const tVec2<float> &offset) {
	return MakeViewState(world, ComputeOrthographicProjectionMatrix(znear, zfar, size, aspect_ratio, offset));
}

ViewState ComputePerspectiveViewState(const Mat4 &world, float fov, float znear, float zfar,
                                      const tVec2<float> &aspect_ratio, const tVec2<float> &offset,
                                      const tVec2<float> &projection_offset) {
	// The projection takes a zoom factor, not an angle.
	const float zoom = FovToZoomFactor(fov);
	return MakeViewState(
	    world, ComputePerspectiveProjectionMatrix(znear, zfar, zoom, aspect_ratio, offset, projection_offset));
}

Mat4 ComputeBillboardMat4(const Vec3 &position, const ViewState &view_state, const Vec3 &scale) {
	// The view holds the inverse of the camera's rotation, and transposing a pure rotation inverts
	// it, so this gives back the camera's own world rotation.
	return ComputeBillboardMat4(position, Transpose(GetRotationMatrix(view_state.view)), scale);
}

} // namespace qv
