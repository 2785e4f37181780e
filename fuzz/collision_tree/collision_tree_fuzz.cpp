/*
 * Loads each fuzz input as a collision tree, handed over from memory by a read provider that
 * ignores the name asked for, then queries the shape an accepted input yields.
 */
#include <cstdint>

#include "engine/physics/scene_physics.h"
#include "foundation/io.h"
#include "support/quiet_log.h"

namespace {

// Set for the length of one call: OpenInput dereferences it, so a load may run only between the
// assignment below and the reset to null.
const qv::Data *input = nullptr;

qv::Handle OpenInput(const char *, bool) {
	input->Rewind();
	return qv::DataReadHandle(*input);
}
void CloseInput(qv::Handle) {}
bool IsInput(const char *) { return true; }
const qv::ReadProvider input_file = {OpenInput, CloseInput, IsInput};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool quiet = (qv_fuzz::SilenceLog(), true);
	(void)quiet;
	static qv::SceneBullet3Physics physics(1);
	const qv::Data file(data, size);
	input = &file;
	if (btCollisionShape *shape = physics.LoadCollisionTree(qv::g_data_reader, input_file, "fuzz.physics_bullet", 0)) {
		// What a body does with its shape: bounds, and a ray through the tree.
		btVector3 lo, hi;
		shape->getAabb(btTransform::getIdentity(), lo, hi);
		// Zero mass makes the body static. It lives on the stack, so it must leave the world
		// before this block ends.
		btRigidBody body(0, nullptr, shape);
		physics.world->addRigidBody(&body);
		btCollisionWorld::ClosestRayResultCallback ray(btVector3(0.3f, 10, 0.4f), btVector3(0.3f, -10, 0.4f));
		physics.world->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
		physics.world->removeRigidBody(&body);
	}
	physics.Clear();
	input = nullptr;
	return 0;
}
