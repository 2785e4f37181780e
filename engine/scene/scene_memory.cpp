/*
 * Logs compile-time sizes through one small lambda, with empty lines between the groups. It takes
 * no scene and measures only the fixed part of each type: heap memory behind strings, vectors and
 * maps is not counted, so the real cost of a scene also depends on its contents.
 */
#include "engine/scene/scene_memory.h"

#include "engine/scene/component.h"
#include "engine/scene/scene.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

void DumpSceneMemoryFootprint() {
	// Each text carries a %1 that arg fills with the byte count. The formatted temporary lives
	// until the end of the statement, so c_str() stays valid during the log call.
	const auto size = [](const char *line, size_t bytes) { log(format(line).arg(bytes).c_str()); };

	size("sizeof(Scene): %1", sizeof(Scene));
	log("");
	size("sizeof(Scene::Node_): %1", sizeof(Scene::Node_));
	size("sizeof(Scene::Transform_): %1", sizeof(Scene::Transform_));
	size("sizeof(Scene::Camera_): %1", sizeof(Scene::Camera_));
	size("sizeof(Scene::Object_): %1", sizeof(Scene::Object_));
	size("sizeof(Scene::Light_): %1", sizeof(Scene::Light_));
	size("sizeof(Scene::RigidBody_): %1", sizeof(Scene::RigidBody_));
	size("sizeof(Scene::Collision_): %1", sizeof(Scene::Collision_));
	size("sizeof(Scene::Instance_): %1", sizeof(Scene::Instance_));
	log("");
	size("sizeof(BoundToNodeAnim): %1", sizeof(BoundToNodeAnim));
	size("sizeof(BoundToSceneAnim): %1", sizeof(BoundToSceneAnim));
	size("sizeof(SceneBoundAnim): %1", sizeof(SceneBoundAnim));
	log("");
	size("sizeof(Node): %1", sizeof(Node));
	size("sizeof(Transform): %1", sizeof(Transform));
	size("sizeof(Camera): %1", sizeof(Camera));
	size("sizeof(Object): %1", sizeof(Object));
	size("sizeof(Light): %1", sizeof(Light));
	size("sizeof(RigidBody): %1", sizeof(RigidBody));
	size("sizeof(Collision): %1", sizeof(Collision));
	size("sizeof(Instance): %1", sizeof(Instance));
}

} // namespace qv
