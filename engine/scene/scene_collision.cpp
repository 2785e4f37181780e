// Collision components: the shape creators, destruction, the accessors and the handle members, among them
// the friction and restitution members that have nothing behind them.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"

namespace qv {

namespace {

// Collision records live in a pool of the scene, and each one keeps its type, position, rotation,
// mass, size and resource path. The creators add a default record and then fill it through the
// same setters that callers use. Access runs through two layers: a Collision handle first needs
// its scene, then the Scene method looks the reference up in the pool. Either step can fail, and
// both end in a warning, with a fallback value for the getters. Radius and height have no fields
// of their own but share the size vector.
const char *const StaleCollision = CollisionWarnings.stale;
// Negative on purpose, since no sensible shape has such a size. A stale reference reads radius -1
// and height -1 through the Scene getters, while a handle without its scene reads 0 for both.
const Vec3 StaleSize{-1.f, -1.f, -1.f};

} // namespace

// The record belongs to no node yet. GarbageCollect removes collisions that no live node lists, so
// attach the result before the next collection.
Collision Scene::CreateCollision() { return {cell, collisions.add_ref(Collision_{})}; }

// The type is not set here: the record keeps the one Collision_{} starts with, so a change of that
// default changes what this creates.
Collision Scene::CreateSphereCollision(float radius, float mass) {
	Collision c = CreateCollision();
	SetCollisionRadius(c.ref, radius);
	SetCollisionMass(c.ref, mass);
	return c;
}

// The three lengths fill the size vector, so GetRadius on a cube of 2, 3, 4 gives 2 and GetHeight
// gives 3.
Collision Scene::CreateCubeCollision(float x, float y, float z, float mass) {
	Collision c = CreateCollision();
	SetCollisionType(c.ref, CT_Cube);
	SetCollisionSize(c.ref, Vec3(x, y, z));
	SetCollisionMass(c.ref, mass);
	return c;
}

namespace {

// Cones, capsules and cylinders: a radius and a height.
Collision CreateRoundCollision(Scene &scene, CollisionType type, float radius, float height, float mass) {
	// Radius goes to size.x and height to size.y, while size.z keeps its default. Radius 0.5 and
	// height 2 give the size (0.5, 2, default z).
	Collision c = scene.CreateCollision();
	scene.SetCollisionType(c.ref, type);
	scene.SetCollisionRadius(c.ref, radius);
	scene.SetCollisionHeight(c.ref, height);
	scene.SetCollisionMass(c.ref, mass);
	return c;
}

// Only the path string is stored; nothing is opened or checked here, so a wrong path goes
// unnoticed at creation.
Collision CreatePathCollision(Scene &scene, CollisionType type, const std::string &path, float mass) {
	Collision c = scene.CreateCollision();
	scene.SetCollisionType(c.ref, type);
	scene.SetCollisionResource(c.ref, path);
	scene.SetCollisionMass(c.ref, mass);
	return c;
}

} // namespace

Collision Scene::CreateConeCollision(float radius, float height, float mass) {
	return CreateRoundCollision(*this, CT_Cone, radius, height, mass);
}
Collision Scene::CreateCapsuleCollision(float radius, float height, float mass) {
	return CreateRoundCollision(*this, CT_Capsule, radius, height, mass);
}
Collision Scene::CreateCylinderCollision(float radius, float height, float mass) {
	return CreateRoundCollision(*this, CT_Cylinder, radius, height, mass);
}
Collision Scene::CreateMeshCollision(const std::string &path, float mass) {
	return CreatePathCollision(*this, CT_Mesh, path, mass);
}
// Differs from CreateMeshCollision in the stored type alone.
Collision Scene::CreateMeshConvexCollision(const std::string &path, float mass) {
	return CreatePathCollision(*this, CollisionType(6), path, mass);
}

// Frees the pool slot only. Nodes that list the collision keep the dead reference until a
// collection pass overwrites it with InvalidComponentRef, which leaves the other entries of the
// list at their positions.
void Scene::DestroyCollision(gen_ref ref) { collisions.remove_ref(ref); }

// The fallback is an ordinary type, so only the warning tells a stale reference from a real
// sphere.
CollisionType Scene::GetCollisionType(gen_ref ref) const {
	return ReadField(collisions.get(ref), &Collision_::type, CT_Sphere, StaleCollision);
}
void Scene::SetCollisionType(gen_ref ref, CollisionType type) {
	WriteField(collisions.get(ref), &Collision_::type, type, StaleCollision);
}

// Built from position and rotation with unit scale; the size of the shape is not part of the
// matrix and must be read separately.
Mat4 Scene::GetCollisionLocalTransform(gen_ref ref) const {
	if (const Collision_ *c = collisions.get(ref))
		return TransformationMat4(c->pos, c->rot, Vec3::One);
	warn(StaleCollision);
	return Mat4::Identity;
}

// The null argument drops the scale: a matrix scaled by 2 reads back unscaled and leaves the size
// as it was. The angles are extracted in YXZ order, while the getter names no order, so the round
// trip relies on the default order of TransformationMat4 being the same.
void Scene::SetCollisionLocalTransform(gen_ref ref, const Mat4 &m) {
	if (Collision_ *c = collisions.get(ref))
		Decompose(m, &c->pos, &c->rot, nullptr, RO_YXZ);
	else
		warn(StaleCollision);
}

Vec3 Scene::GetCollisionPosition(gen_ref ref) const {
	return ReadField(collisions.get(ref), &Collision_::pos, Vec3::Zero, StaleCollision);
}
void Scene::SetCollisionPosition(gen_ref ref, const Vec3 &pos) {
	WriteField(collisions.get(ref), &Collision_::pos, pos, StaleCollision);
}
Vec3 Scene::GetCollisionRotation(gen_ref ref) const {
	return ReadField(collisions.get(ref), &Collision_::rot, Vec3::Zero, StaleCollision);
}
void Scene::SetCollisionRotation(gen_ref ref, const Vec3 &rot) {
	WriteField(collisions.get(ref), &Collision_::rot, rot, StaleCollision);
}
// A stale reference reads 0, which a caller cannot tell from a stored mass of 0 except by the
// warning.
float Scene::GetCollisionMass(gen_ref ref) const {
	return ReadField(collisions.get(ref), &Collision_::mass, 0.f, StaleCollision);
}
void Scene::SetCollisionMass(gen_ref ref, float mass) {
	WriteField(collisions.get(ref), &Collision_::mass, mass, StaleCollision);
}
Vec3 Scene::GetCollisionSize(gen_ref ref) const {
	return ReadField(collisions.get(ref), &Collision_::size, StaleSize, StaleCollision);
}
// Overwrites all three components, and with them whatever SetCollisionRadius and
// SetCollisionHeight stored before.
void Scene::SetCollisionSize(gen_ref ref, const Vec3 &size) {
	WriteField(collisions.get(ref), &Collision_::size, size, StaleCollision);
}

// Goes through the size getter, so a stale reference warns once and gives the x of StaleSize, -1.
float Scene::GetCollisionRadius(gen_ref ref) const { return GetCollisionSize(ref).x; }
float Scene::GetCollisionHeight(gen_ref ref) const { return GetCollisionSize(ref).y; }

// Writes one component in place and leaves height and z alone, so radius and height can be set in
// either order. The type is not looked at: on a cube this changes its x length.
void Scene::SetCollisionRadius(gen_ref ref, float radius) {
	if (Collision_ *c = collisions.get(ref))
		c->size.x = radius;
	else
		warn(StaleCollision);
}

void Scene::SetCollisionHeight(gen_ref ref, float height) {
	if (Collision_ *c = collisions.get(ref))
		c->size.y = height;
	else
		warn(StaleCollision);
}

// A stale reference gives the empty string, just as a live collision with an empty path does.
std::string Scene::GetCollisionResource(gen_ref ref) const {
	return ReadField(collisions.get(ref), &Collision_::path, std::string(), StaleCollision);
}
void Scene::SetCollisionResource(gen_ref ref, const std::string &path) {
	WriteField(collisions.get(ref), &Collision_::path, path, StaleCollision);
}

// This and the members below share one pattern: WithScene deals with a handle whose scene is gone,
// and the Scene method deals with a reference whose record is gone. The fallback given here covers
// the first case only.
CollisionType Collision::GetType() const {
	return WithScene(*this, CollisionWarnings, CT_Sphere, [&](Scene &s) { return s.GetCollisionType(ref); });
}
void Collision::SetType(CollisionType type) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionType(ref, type); });
}
Mat4 Collision::GetLocalTransform() const {
	return WithScene(*this, CollisionWarnings, Mat4::Identity,
	                 [&](Scene &s) { return s.GetCollisionLocalTransform(ref); });
}
void Collision::SetLocalTransform(const Mat4 &m) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionLocalTransform(ref, m); });
}
Vec3 Collision::GetPosition() const {
	return WithScene(*this, CollisionWarnings, Vec3::Zero, [&](Scene &s) { return s.GetCollisionPosition(ref); });
}
void Collision::SetPosition(const Vec3 &pos) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionPosition(ref, pos); });
}
Vec3 Collision::GetRotation() const {
	return WithScene(*this, CollisionWarnings, Vec3::Zero, [&](Scene &s) { return s.GetCollisionRotation(ref); });
}
void Collision::SetRotation(const Vec3 &rot) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionRotation(ref, rot); });
}
float Collision::GetMass() const {
	return WithScene(*this, CollisionWarnings, 0.f, [&](Scene &s) { return s.GetCollisionMass(ref); });
}
void Collision::SetMass(float mass) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionMass(ref, mass); });
}
// The fallback is zero when the scene is missing, but the Scene getter answers (-1, -1, -1) when
// only the collision is stale. Code testing for a bad size has to expect both.
Vec3 Collision::GetSize() const {
	return WithScene(*this, CollisionWarnings, Vec3::Zero, [&](Scene &s) { return s.GetCollisionSize(ref); });
}
void Collision::SetSize(const Vec3 &size) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionSize(ref, size); });
}
float Collision::GetRadius() const {
	return WithScene(*this, CollisionWarnings, 0.f, [&](Scene &s) { return s.GetCollisionRadius(ref); });
}
void Collision::SetRadius(float radius) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionRadius(ref, radius); });
}
float Collision::GetHeight() const {
	return WithScene(*this, CollisionWarnings, 0.f, [&](Scene &s) { return s.GetCollisionHeight(ref); });
}
void Collision::SetHeight(float height) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionHeight(ref, height); });
}
std::string Collision::GetCollisionResource() const {
	return WithScene(*this, CollisionWarnings, std::string(),
	                 [&](Scene &s) { return s.GetCollisionResource(ref); });
}
void Collision::SetCollisionResource(const std::string &path) {
	WithScene(*this, CollisionWarnings, [&](Scene &s) { s.SetCollisionResource(ref, path); });
}

float Collision::GetRestitution() const { return 0.f; }
// The value is dropped with a warning on each call, for a live handle too, and GetRestitution goes
// on returning 0.
void Collision::SetRestitution(float) { warn("Collision restitution is not stored in Scene"); }
float Collision::GetFriction() const { return 0.f; }
void Collision::SetFriction(float) { warn("Collision friction is not stored in Scene"); }

} // namespace qv
