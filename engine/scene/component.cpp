// Component handle members: the orphan test, then the scene member of the same subject, which tests the
// reference and reports a stale one.
#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "foundation/log.h"

namespace qv {

// Tests only that the handle still leads to a scene. The reference is not looked at here, and
// callers must check the result for null.
Scene *SceneOrWarn(const SceneHandle &handle, const ComponentWarnings &warnings) {
	Scene *scene = handle.scene();
	if (!scene)
		warn(warnings.orphaned);
	return scene;
}

// The validity tests go around SceneOrWarn, so an orphaned handle gives false without a warning.
bool Transform::IsValid() const { return scene() && scene()->IsValidTransformRef(ref); }
bool Camera::IsValid() const { return scene() && scene()->IsValidCameraRef(ref); }
bool Object::IsValid() const { return scene() && scene()->IsValidObjectRef(ref); }
bool Light::IsValid() const { return scene() && scene()->IsValidLightRef(ref); }
bool RigidBody::IsValid() const { return scene() && scene()->IsValidRigidBodyRef(ref); }
bool Collision::IsValid() const { return scene() && scene()->IsValidCollisionRef(ref); }

Vec3 Transform::GetPos() const {
	return WithScene(*this, TransformWarnings, Vec3::Zero, [&](Scene &s) { return s.GetTransformPos(ref); });
}
Vec3 Transform::GetRot() const {
	return WithScene(*this, TransformWarnings, Vec3::Zero, [&](Scene &s) { return s.GetTransformRot(ref); });
}
// An orphaned handle reads a scale of zero here, but a scale of one through GetTRS, whose fallback
// is a default TransformTRS.
Vec3 Transform::GetScale() const {
	return WithScene(*this, TransformWarnings, Vec3::Zero, [&](Scene &s) { return s.GetTransformScale(ref); });
}
TransformTRS Transform::GetTRS() const {
	return WithScene(*this, TransformWarnings, TransformTRS{}, [&](Scene &s) { return s.GetTransformTRS(ref); });
}
gen_ref Transform::GetParent() const {
	return WithScene(*this, TransformWarnings, InvalidNodeRef, [&](Scene &s) { return s.GetTransformParent(ref); });
}
// Passes the slot index without the generation, so this call does not tell a stale handle from a
// live one; use IsValid for that.
Mat4 Transform::GetWorld() const {
	return WithScene(*this, TransformWarnings, Mat4::Identity,
	                 [&](Scene &s) { return s.GetTransformWorldMatrix(ref.idx); });
}

void Transform::SetPos(const Vec3 &pos) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformPos(ref, pos); });
}
void Transform::SetRot(const Vec3 &rot) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformRot(ref, rot); });
}
void Transform::SetScale(const Vec3 &scale) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformScale(ref, scale); });
}
void Transform::SetTRS(const TransformTRS &trs) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformTRS(ref, trs); });
}
void Transform::SetParent(gen_ref parent) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformParent(ref, parent); });
}
void Transform::SetLocal(const Mat4 &local) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformLocalMatrix(ref, local); });
}
void Transform::SetWorld(const Mat4 &world) {
	WithScene(*this, TransformWarnings, [&](Scene &s) { s.SetTransformWorldMatrix(ref, world); });
}

// Both outputs are overwritten even on failure: an orphaned handle warns twice and sets both to
// zero.
void Transform::GetPosRot(Vec3 &pos, Vec3 &rot) const {
	pos = GetPos();
	rot = GetRot();
}

void Transform::SetPosRot(const Vec3 &pos, const Vec3 &rot) {
	SetPos(pos);
	SetRot(rot);
}

// The test comes first so that an orphaned handle gives a default node after a single warning,
// instead of pairing its cell with the fallback reference of GetParent.
Node Transform::GetParentNode() const {
	if (!SceneOrWarn(*this, TransformWarnings))
		return {};
	return {cell, GetParent()};
}

// Only the node's reference is passed on and its cell is not compared, so the node must belong to
// this handle's scene.
void Transform::SetParentNode(const Node &node) { SetParent(node.ref); }

} // namespace qv
