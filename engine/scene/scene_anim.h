// Scene animations as a scene stores them: the scene-level and per-node clips of a named animation, their
// bindings and the player state. The binding of tracks to their targets and the animation players come with
// the scene's animation code: until then a binding names the clips, and no player exists.
#pragma once

#include "engine/anim/anim.h"
#include "foundation/gen_ref.h"
#include "foundation/time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The clip of one animated node.
struct NodeAnim {
	gen_ref node;
	gen_ref anim;
};

// A named scene animation: a scene-level clip and one clip per animated node. Bit 0 of flags marks a scene
// animation an instance created.
struct SceneAnim {
	std::string name;
	time_ns t_start = 0;
	time_ns t_end = 0;
	gen_ref anim;
	std::vector<NodeAnim> node_anims;
	time_ns frame_duration = 50000000;
	uint8_t flags = 0;
};

// The state of one animation player; none can exist yet.
struct SceneAnimPlayerData {};

// A scene animation resolved to what it animates: the scene-level clip, and each node with its clip.
struct BoundToSceneAnim {
	gen_ref anim;
};

struct BoundToNodeAnim {
	gen_ref node;
	gen_ref anim;
};

struct SceneBoundAnim {
	BoundToSceneAnim scene_anim;
	std::vector<BoundToNodeAnim> node_anims;
};

// Until evaluation writes values, tests see that it ran: the number of EvaluateBoundAnim calls (scene and
// node parts alike) since the last reset, and the time of the last one.
struct BoundAnimEvaluations {
	uint64_t count = 0;
	time_ns last_t = 0;
};
BoundAnimEvaluations &GetBoundAnimEvaluations();

} // namespace qv
