// Rigid body components: creation, destruction, the settings stored as unit fractions in a byte, and the
// handle members.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"
#include "engine/scene/unit_fraction.h"

namespace qv {

namespace {

// Rigid body settings are kept in pool records that the Scene accessors read and write by gen_ref,
// with the RigidBody members forwarding to them. Both dampings, restitution and both frictions
// take one byte each and go through the unit fraction encoding on write and decoding on read. The
// type and the continuous collision flag are stored as they are. The setters here change the
// stored record and do nothing further with the value.
const char *const StaleRigidBody = RigidBodyWarnings.stale;

// The member pointer lets one function serve all the byte fields. The fallback is a float in
// decoded units and is returned as it is, never passed through the decoder.
float ReadFraction(const Scene::RigidBody_ *body, uint8_t Scene::RigidBody_::*field, float fallback) {
	if (body)
		return DecodeUnitFraction(body->*field);
	warn(StaleRigidBody);
	return fallback;
}

// A byte has only 256 values, so a getter may return a slightly different float from the one set;
// do not compare the two for equality. The encoding runs before WriteField sees whether the body
// is null.
void WriteFraction(Scene::RigidBody_ *body, uint8_t Scene::RigidBody_::*field, float x) {
	WriteField(body, field, EncodeUnitFraction(x), StaleRigidBody);
}

} // namespace

RigidBody Scene::CreateRigidBody() { return {cell, rigid_bodies.add_ref(RigidBody_{})}; }

void Scene::DestroyRigidBody(gen_ref ref) { rigid_bodies.remove_ref(ref); }

// RBT_Dynamic is also the answer for a stale reference, so the result does not prove that the body
// exists.
RigidBodyType Scene::GetRigidBodyType(gen_ref ref) const {
	return ReadField(rigid_bodies.get(ref), &RigidBody_::type, RBT_Dynamic, StaleRigidBody);
}
void Scene::SetRigidBodyType(gen_ref ref, RigidBodyType type) {
	WriteField(rigid_bodies.get(ref), &RigidBody_::type, type, StaleRigidBody);
}

float Scene::GetRigidBodyLinearDamping(gen_ref ref) const {
	return ReadFraction(rigid_bodies.get(ref), &RigidBody_::linear_damping, 0.f);
}
void Scene::SetRigidBodyLinearDamping(gen_ref ref, float damping) {
	WriteFraction(rigid_bodies.get(ref), &RigidBody_::linear_damping, damping);
}
float Scene::GetRigidBodyAngularDamping(gen_ref ref) const {
	return ReadFraction(rigid_bodies.get(ref), &RigidBody_::angular_damping, 0.f);
}
void Scene::SetRigidBodyAngularDamping(gen_ref ref, float damping) {
	WriteFraction(rigid_bodies.get(ref), &RigidBody_::angular_damping, damping);
}
float Scene::GetRigidBodyRestitution(gen_ref ref) const {
	return ReadFraction(rigid_bodies.get(ref), &RigidBody_::restitution, 0.f);
}
void Scene::SetRigidBodyRestitution(gen_ref ref, float restitution) {
	WriteFraction(rigid_bodies.get(ref), &RigidBody_::restitution, restitution);
}
// Friction falls back to 0.5 where the other fractions fall back to 0. RigidBody::GetFriction
// repeats the number for a handle without a scene, so change both together.
float Scene::GetRigidBodyFriction(gen_ref ref) const {
	return ReadFraction(rigid_bodies.get(ref), &RigidBody_::friction, 0.5f);
}
void Scene::SetRigidBodyFriction(gen_ref ref, float friction) {
	WriteFraction(rigid_bodies.get(ref), &RigidBody_::friction, friction);
}
float Scene::GetRigidBodyRollingFriction(gen_ref ref) const {
	return ReadFraction(rigid_bodies.get(ref), &RigidBody_::rolling_friction, 0.f);
}
void Scene::SetRigidBodyRollingFriction(gen_ref ref, float rolling_friction) {
	WriteFraction(rigid_bodies.get(ref), &RigidBody_::rolling_friction, rolling_friction);
}

// A plain bool needs no decoding, so this goes through ReadField directly and not through
// ReadFraction.
bool Scene::GetRigidBodyContinuousCollisionDetection(gen_ref ref) const {
	return ReadField(rigid_bodies.get(ref), &RigidBody_::continuous_collision_detection, false, StaleRigidBody);
}
void Scene::SetRigidBodyContinuousCollisionDetection(gen_ref ref, bool enable) {
	WriteField(rigid_bodies.get(ref), &RigidBody_::continuous_collision_detection, enable, StaleRigidBody);
}

// Two fallbacks are at work in these getters: the one given to WithScene covers a handle whose
// scene is not available, and the one inside the Scene getter covers a reference that is no longer
// live. They are kept equal, so callers see one default.
RigidBodyType RigidBody::GetType() const {
	return WithScene(*this, RigidBodyWarnings, RBT_Dynamic, [&](Scene &s) { return s.GetRigidBodyType(ref); });
}
void RigidBody::SetType(RigidBodyType type) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyType(ref, type); });
}
float RigidBody::GetLinearDamping() const {
	return WithScene(*this, RigidBodyWarnings, 0.f, [&](Scene &s) { return s.GetRigidBodyLinearDamping(ref); });
}
void RigidBody::SetLinearDamping(float damping) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyLinearDamping(ref, damping); });
}
float RigidBody::GetAngularDamping() const {
	return WithScene(*this, RigidBodyWarnings, 0.f, [&](Scene &s) { return s.GetRigidBodyAngularDamping(ref); });
}
void RigidBody::SetAngularDamping(float damping) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyAngularDamping(ref, damping); });
}
float RigidBody::GetRestitution() const {
	return WithScene(*this, RigidBodyWarnings, 0.f, [&](Scene &s) { return s.GetRigidBodyRestitution(ref); });
}
void RigidBody::SetRestitution(float restitution) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyRestitution(ref, restitution); });
}
float RigidBody::GetFriction() const {
	return WithScene(*this, RigidBodyWarnings, 0.5f, [&](Scene &s) { return s.GetRigidBodyFriction(ref); });
}
void RigidBody::SetFriction(float friction) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyFriction(ref, friction); });
}
float RigidBody::GetRollingFriction() const {
	return WithScene(*this, RigidBodyWarnings, 0.f, [&](Scene &s) { return s.GetRigidBodyRollingFriction(ref); });
}
// Returns nothing, so a write that was dropped shows only as a warning; the same holds for the
// other setters of this handle.
void RigidBody::SetRollingFriction(float rolling_friction) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyRollingFriction(ref, rolling_friction); });
}
bool RigidBody::GetContinuousCollisionDetection() const {
	return WithScene(*this, RigidBodyWarnings, false,
	                 [&](Scene &s) { return s.GetRigidBodyContinuousCollisionDetection(ref); });
}
void RigidBody::SetContinuousCollisionDetection(bool enable) {
	WithScene(*this, RigidBodyWarnings, [&](Scene &s) { s.SetRigidBodyContinuousCollisionDetection(ref, enable); });
}

} // namespace qv
