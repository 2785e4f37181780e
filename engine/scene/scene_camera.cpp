// Camera components: the creators, the clamped plane, field-of-view and size setters, the handle members,
// and the view state of a camera node.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"

#include <algorithm>

namespace qv {

namespace {

// Stores camera settings in the scene's camera pool and turns them into a view state for
// rendering. The work sits in the Scene methods, which look up the record by reference and clamp
// what is written. The Camera handle members at the end only forward to them, so both routes obey
// the same limits. The creators fill a record directly and skip those limits.
// ComputeCameraViewState joins a node's transform and camera records, and relies on the world
// matrix having been updated before.
const char *const StaleCamera = CameraWarnings.stale;

// Serves as the smallest near plane, as the margin between the planes and as the replacement for a
// size of 0.
constexpr float ClampE = 0.0001f;
// Together with MaxFov this keeps the angle off 0 and 180 degrees, where the tangent of its half
// is zero or unbounded and no perspective projection exists.
constexpr float MinFov = 1.7453292e-6f; // 0.0001 degree
constexpr float MaxFov = 3.1415908f;    // 179.9999 degrees
constexpr CameraZRange DefaultZRange{0.01f, 1000.f};

// The lower limit is tested first. With a far plane of 10, a near plane of 0 becomes 0.0001, 5
// stays 5, and 50 becomes 9.9999.
float ClampZNear(float znear, float zfar) { return znear < ClampE ? ClampE : std::min(znear, zfar - ClampE); }

} // namespace

Camera Scene::CreateCamera() { return {cell, cameras.add_ref(Camera_{})}; }

Camera Scene::CreateCamera(float znear, float zfar, float fov) {
	Camera_ record;
	// Fields not set here keep the defaults of Camera_. The planes and the angle are stored
	// unclamped, unlike in the setters.
	record.znear = znear;
	record.zfar = zfar;
	record.fov = fov;
	return {cell, cameras.add_ref(std::move(record))};
}

Camera Scene::CreateOrthographicCamera(float znear, float zfar, float size) {
	Camera_ record;
	record.znear = znear;
	record.zfar = zfar;
	// Not used while the camera is orthographic; it gives the perspective view an angle if the
	// mode is switched later.
	record.fov = 0.7853982f; // 45 degrees
	record.ortho = true;
	record.size = size;
	return {cell, cameras.add_ref(std::move(record))};
}

// Releases only the pool entry. A node that still holds this reference is not updated, and
// ComputeCameraViewState then stops at its camera check.
void Scene::DestroyCamera(gen_ref ref) { cameras.remove_ref(ref); }

float Scene::GetCameraZNear(gen_ref ref) const {
	return ReadField(cameras.get(ref), &Camera_::znear, 0.f, StaleCamera);
}
float Scene::GetCameraZFar(gen_ref ref) const { return ReadField(cameras.get(ref), &Camera_::zfar, 0.f, StaleCamera); }
float Scene::GetCameraFov(gen_ref ref) const { return ReadField(cameras.get(ref), &Camera_::fov, 0.f, StaleCamera); }
float Scene::GetCameraSize(gen_ref ref) const { return ReadField(cameras.get(ref), &Camera_::size, 0.f, StaleCamera); }
bool Scene::GetCameraIsOrthographic(gen_ref ref) const {
	return ReadField(cameras.get(ref), &Camera_::ortho, false, StaleCamera);
}
tVec2<float> Scene::GetCameraCenterOffset(gen_ref ref) const {
	return ReadField(cameras.get(ref), &Camera_::center_offset, tVec2<float>::Zero, StaleCamera);
}

CameraZRange Scene::GetCameraZRange(gen_ref ref) const {
	if (const Camera_ *camera = cameras.get(ref))
		return {camera->znear, camera->zfar};
	warn(StaleCamera);
	// The fallback is a usable range of 0.01 to 1000, while the getters of the single planes pass
	// 0 as theirs.
	return DefaultZRange;
}

void Scene::SetCameraZNear(gen_ref ref, float znear) {
	if (Camera_ *camera = cameras.get(ref))
		camera->znear = ClampZNear(znear, camera->zfar);
	else
		warn(StaleCamera);
}

void Scene::SetCameraZFar(gen_ref ref, float zfar) {
	if (Camera_ *camera = cameras.get(ref))
		camera->zfar = std::max(zfar, camera->znear + ClampE);
	else
		warn(StaleCamera);
}

// The far plane is only raised to the clamped near plane, without the margin.
void Scene::SetCameraZRange(gen_ref ref, CameraZRange range) {
	if (Camera_ *camera = cameras.get(ref)) {
		// Clamped against the far plane of the new range, not the stored one, so both planes can
		// move in one call. A range of {5, 2} stores near as 1.9999 and leaves far at 2.
		camera->znear = ClampZNear(range.znear, range.zfar);
		camera->zfar = std::max(range.zfar, camera->znear);
	} else {
		warn(StaleCamera);
	}
}

void Scene::SetCameraFov(gen_ref ref, float fov) {
	// An angle of 0 becomes MinFov and one of 4 radians becomes MaxFov; the values are radians,
	// not degrees.
	WriteField(cameras.get(ref), &Camera_::fov, fov < MinFov ? MinFov : std::min(fov, MaxFov), StaleCamera);
}

void Scene::SetCameraIsOrthographic(gen_ref ref, const bool &ortho) {
	if (Camera_ *camera = cameras.get(ref))
		camera->ortho = ortho;
}

void Scene::SetCameraSize(gen_ref ref, float size) {
	// Only an exact 0 is replaced, by 0.0001; other sizes are stored as they come.
	WriteField(cameras.get(ref), &Camera_::size, size == 0.f ? ClampE : size, StaleCamera);
}

void Scene::SetCameraCenterOffset(gen_ref ref, const tVec2<float> &offset) {
	WriteField(cameras.get(ref), &Camera_::center_offset, offset, StaleCamera);
}

// The stored world matrix, not one computed now: the view is the one the last update placed.
ViewState Scene::ComputeCameraViewState(gen_ref node, const tVec2<float> &aspect_ratio) const {
	// Node, transform and camera are checked in turn. Each failure has its own warning and gives a
	// default view state, so the caller gets no error code.
	const Node_ *record = nodes.get(node);
	if (!record) {
		warn("Invalid node");
		return {};
	}
	const gen_ref transform = record->components[NCI_Transform];
	// This check must come before the world matrix is read, because that lookup goes by the bare
	// index and cannot notice a stale reference.
	if (!transforms.is_valid(transform)) {
		warn("Invalid node transform");
		return {};
	}
	const Camera_ *camera = cameras.get(record->components[NCI_Camera]);
	if (!camera) {
		warn("Invalid node camera");
		return {};
	}
	const Mat4 world_matrix = GetTransformWorldMatrix(transform.idx);
	// The orthographic view uses the size and ignores the angle and the centre offset; the
	// perspective view below does the reverse.
	if (camera->ortho)
		return ComputeOrthographicViewState(world_matrix, camera->size, camera->znear, camera->zfar, aspect_ratio,
		                                    tVec2<float>::Zero);
	return ComputePerspectiveViewState(world_matrix, camera->fov, camera->znear, camera->zfar, aspect_ratio,
	                                   tVec2<float>::Zero, camera->center_offset);
}

ViewState Scene::ComputeCurrentCameraViewState(const tVec2<float> &aspect_ratio) const {
	// With no live current camera this ends in the "Invalid node" warning and a default view
	// state.
	return ComputeCameraViewState(current_camera, aspect_ratio);
}

// The handle keeps no camera data of its own. Each fallback passed here matches the one in the
// Scene getter it forwards to, so change the two together.
float Camera::GetZNear() const { return ForwardGet(*this, CameraWarnings, 0.f, &Scene::GetCameraZNear); }
void Camera::SetZNear(float znear) { ForwardSet(*this, CameraWarnings, &Scene::SetCameraZNear, znear); }
float Camera::GetZFar() const { return ForwardGet(*this, CameraWarnings, 0.f, &Scene::GetCameraZFar); }
void Camera::SetZFar(float zfar) { ForwardSet(*this, CameraWarnings, &Scene::SetCameraZFar, zfar); }
CameraZRange Camera::GetZRange() const {
	return ForwardGet(*this, CameraWarnings, DefaultZRange, &Scene::GetCameraZRange);
}
void Camera::SetZRange(CameraZRange range) { ForwardSet(*this, CameraWarnings, &Scene::SetCameraZRange, range); }
float Camera::GetFov() const { return ForwardGet(*this, CameraWarnings, 0.f, &Scene::GetCameraFov); }
void Camera::SetFov(float fov) { ForwardSet(*this, CameraWarnings, &Scene::SetCameraFov, fov); }
bool Camera::GetIsOrthographic() const {
	return ForwardGet(*this, CameraWarnings, false, &Scene::GetCameraIsOrthographic);
}
void Camera::SetIsOrthographic(bool ortho) {
	ForwardSet(*this, CameraWarnings, &Scene::SetCameraIsOrthographic, ortho);
}
float Camera::GetSize() const { return ForwardGet(*this, CameraWarnings, 0.f, &Scene::GetCameraSize); }
void Camera::SetSize(float size) { ForwardSet(*this, CameraWarnings, &Scene::SetCameraSize, size); }
tVec2<float> Camera::GetCenterOffset() const {
	return ForwardGet(*this, CameraWarnings, tVec2<float>::Zero, &Scene::GetCameraCenterOffset);
}
void Camera::SetCenterOffset(const tVec2<float> &offset) {
	ForwardSet(*this, CameraWarnings, &Scene::SetCameraCenterOffset, offset);
}

} // namespace qv
