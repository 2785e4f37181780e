/*
 * Adapts a callback taking a ScenePhysics to the base class's, which passes a SceneBullet3Physics.
 */
#include "engine/physics/scene_physics.h"

namespace qv {

void ScenePhysics::SetPreTickCallback(const PreTickCallback &cbk) {
	// Wrapping an empty callback would give the base a non-empty one that throws when called.
	if (!cbk) {
		SceneBullet3Physics::SetPreTickCallback({});
		return;
	}
	SceneBullet3Physics::SetPreTickCallback([cbk, self = this](SceneBullet3Physics &, time_ns dt) { cbk(*self, dt); });
}

} // namespace qv
