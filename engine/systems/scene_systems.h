// The scene systems: free functions a game calls to keep a scene's physics world and scene VM in step with
// it and to run one frame of all of them in a fixed order. They hold no state. Every overload taking a
// physics world exists for SceneBullet3Physics and for ScenePhysics alike.
#pragma once

#include "engine/physics/contacts.h"
#include "engine/physics/scene_physics.h"
#include "engine/scene/scene.h"
#include "engine/scene_vm/scene_lua_vm.h"
#include "foundation/time.h"

#include <cstddef>
#include <cstdint>

namespace qv {

// Taken by every frame update and read by none: the frame time is the dt argument alone.
struct SceneClocks {
	int64_t clock = 0;
};

// Makes the script environments and physics bodies that are missing (scripts first, so that bodies for
// nodes an attach event makes come with the same call); only the new environments get attach events.
void SceneSyncToSystemsFromFile(Scene &scene, SceneLuaVM &vm);
void SceneSyncToSystemsFromAssets(Scene &scene, SceneLuaVM &vm);
void SceneSyncToSystemsFromFile(Scene &scene, SceneBullet3Physics &physics);
void SceneSyncToSystemsFromAssets(Scene &scene, SceneBullet3Physics &physics);
void SceneSyncToSystemsFromFile(Scene &scene, ScenePhysics &physics);
void SceneSyncToSystemsFromAssets(Scene &scene, ScenePhysics &physics);
void SceneSyncToSystemsFromFile(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm);
void SceneSyncToSystemsFromAssets(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm);
void SceneSyncToSystemsFromFile(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm);
void SceneSyncToSystemsFromAssets(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm);

// One frame: world matrices stored and readied, animations, physics (sync from the scene, step, sync back),
// contacts, "OnCollision", "OnUpdate", world matrices computed and fixed up; each overload runs the steps its
// arguments allow. The same dt reaches the animations, the physics step and "OnUpdate".
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, SceneLuaVM &vm);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, SceneBullet3Physics &physics, time_ns step,
                        int max_physics_step);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, ScenePhysics &physics, time_ns step,
                        int max_physics_step);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, SceneBullet3Physics &physics, time_ns step,
                        int max_physics_step, SceneLuaVM &vm);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, ScenePhysics &physics, time_ns step,
                        int max_physics_step, SceneLuaVM &vm);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, SceneBullet3Physics &physics,
                        NodePairContacts &contacts, time_ns step, int max_physics_step);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, ScenePhysics &physics,
                        NodePairContacts &contacts, time_ns step, int max_physics_step);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, SceneBullet3Physics &physics,
                        NodePairContacts &contacts, time_ns step, int max_physics_step, SceneLuaVM &vm);
void SceneUpdateSystems(Scene &scene, SceneClocks &clocks, time_ns dt, ScenePhysics &physics,
                        NodePairContacts &contacts, time_ns step, int max_physics_step, SceneLuaVM &vm);

// The scene first, then the bodies and resources of removed nodes, then the scripts of removed components
// (each "OnDestroy" called once): the sum of what each removed.
size_t SceneGarbageCollectSystems(Scene &scene);
size_t SceneGarbageCollectSystems(Scene &scene, SceneLuaVM &vm);
size_t SceneGarbageCollectSystems(Scene &scene, SceneBullet3Physics &physics);
size_t SceneGarbageCollectSystems(Scene &scene, ScenePhysics &physics);
size_t SceneGarbageCollectSystems(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm);
size_t SceneGarbageCollectSystems(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm);

// "OnDestroy" to every script while the scene and world are intact, then the VM, the world and the scene
// are cleared.
void SceneClearSystems(Scene &scene);
void SceneClearSystems(Scene &scene, SceneLuaVM &vm);
void SceneClearSystems(Scene &scene, SceneBullet3Physics &physics);
void SceneClearSystems(Scene &scene, ScenePhysics &physics);
void SceneClearSystems(Scene &scene, SceneBullet3Physics &physics, SceneLuaVM &vm);
void SceneClearSystems(Scene &scene, ScenePhysics &physics, SceneLuaVM &vm);

// "Bullet Physics".
const char *GetScenePhysicsBackendName();

} // namespace qv
