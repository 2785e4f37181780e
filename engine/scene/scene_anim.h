// Scene animations as a scene stores them: the scene-level and per-node clips of a named animation, and their
// bindings, which resolve each clip's track names once into the indices evaluation reads every frame.
#pragma once

#include "engine/anim/anim.h"
#include "engine/anim/anim_evaluate.h"
#include "foundation/gen_ref.h"
#include "foundation/time.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Scene;

// The clip of one animated node.
struct NodeAnim {
	gen_ref node;
	gen_ref anim;
};

// A named scene animation: a scene-level clip and one clip per animated node. Bit 0 of flags marks a scene
// animation an instance created.
struct SceneAnim {
	static constexpr uint8_t InstanceOwned = 0x1;

	std::string name;
	time_ns t_start = 0;
	time_ns t_end = 0;
	gen_ref anim;
	std::vector<NodeAnim> node_anims;
	time_ns frame_duration = 50000000;
	uint8_t flags = 0;
};

struct SceneAnimPlayerData;

// Track indices name a track within one value group of the bound clip; -1: none bound. Only the first 128
// tracks of a group can be bound.
struct BoundToSceneAnim {
	int8_t fog_near = -1;
	int8_t fog_far = -1;
	int8_t fog_color = -1;
	int8_t ambient_color = -1;
	gen_ref anim;
	// Where evaluation found each bound track's segment last, so that the next search starts there.
	struct Cursors {
		KeyCursor fog_near = 0, fog_far = 0, fog_color = 0, ambient_color = 0;
	};
	mutable Cursors cursors;
};

// A Vec4 track driving a named value of one material slot of the node's object.
struct BoundToNodeMaterialAnim {
	int8_t track = -1;
	uint8_t material = 0;
	std::string value;
	mutable KeyCursor cursor = 0; // where the track's key search starts
};

struct SceneBoundAnim;

// A default record is the inert one a stale clip binds to: every index 0, evaluation skips it for its clip.
struct BoundToNodeAnim {
	int8_t enable = 0;
	int8_t light_diffuse_intensity = 0;
	int8_t light_specular_intensity = 0;
	int8_t camera_fov = 0;
	int8_t position = 0;
	int8_t rotation = 0;
	int8_t scale = 0;
	int8_t quat_rotation = 0;
	int8_t light_diffuse = 0;
	int8_t light_specular = 0;
	gen_ref node;
	gen_ref anim;
	std::vector<BoundToNodeMaterialAnim> materials;
	// The nested playback of the node's instance, which evaluation moves along with the parent's time: the
	// instance key now current (-1: before the first) and the binding of the scene animation it names.
	mutable int32_t instance_key = 0;
	mutable std::shared_ptr<SceneBoundAnim> instance_anim;
	// Where evaluation found each bound interpolated track's segment last, so that the next search starts there.
	struct Cursors {
		KeyCursor light_diffuse_intensity = 0, light_specular_intensity = 0, camera_fov = 0, position = 0, rotation = 0,
		          scale = 0, quat_rotation = 0, light_diffuse = 0, light_specular = 0;
	};
	mutable Cursors cursors;
};

// Copies share their nested instance bindings.
struct SceneBoundAnim {
	BoundToSceneAnim scene_anim;
	std::vector<BoundToNodeAnim> node_anims;
};

// "Material.<slot>.<value>": the slot read as atoi reads it (leading space, sign, digits), saturating at the
// int range, then widened with its sign.
bool SplitMaterialPropertyName(const std::string &name, size_t &slot, std::string &value);

// Edits of a whole scene animation of that scene, over its live clips; stale clips are skipped.
// Key times t become t_start + t_end - t.
void ReverseSceneAnim(Scene &scene, SceneAnim &scene_anim);
// The range and every key time truncated toward zero to a multiple of step; a step <= 0 changes nothing.
void QuantizeSceneAnim(Scene &scene, SceneAnim &scene_anim, time_ns step);
// Drops the references to clips that are stale or have no key; the clips stay in the pool.
void DeleteEmptySceneAnims(Scene &scene, SceneAnim &scene_anim);

} // namespace qv
