// The physics of a scene under a name that does not tell the backend: the same object, whose pre-tick
// callback receives it as a ScenePhysics.
#pragma once

#include "engine/physics/scene_bullet3_physics.h"

namespace qv {

class ScenePhysics : public SceneBullet3Physics {
public:
	using SceneBullet3Physics::SceneBullet3Physics;
	using PreTickCallback = std::function<void(ScenePhysics &, time_ns)>;

	// An empty callback clears the base's.
	void SetPreTickCallback(const PreTickCallback &cbk);
};

} // namespace qv
