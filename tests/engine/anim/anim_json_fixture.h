// A clip with one track in every group and two instance keys, and the JSON object it writes. Its values are
// exact in a float, except 0.1 (widened on writing) and the colour (quantised on writing).
#pragma once

#include "engine/anim/anim.h"
#include "engine/render/json.h"

namespace qv_test {

// Keys in each track are already in ascending time order with no repeated time, so the sort on
// loading leaves them as they stand. Tests change single tracks and keys by index, so their order
// here is part of what those tests rely on.
inline qv::Anim EveryGroupAnim() {
	qv::Anim anim;
	anim.t_start = -5;
	anim.t_end = 2000000000;
	anim.flags = qv::Anim::UseQuaternionForRotation;
	anim.bool_tracks = {{"visible", {{0, true}, {500000000, false}}}};
	anim.int_tracks = {{"frame", {{0, 3}, {1000000000, -7}}}};
	anim.float_tracks = {{"alpha", {{0, 0.1f, 0.5f, -0.25f}}}};
	anim.vec2_tracks = {{"uv", {{0, {0.5f, -1.f}, 0.f, 0.f}}}};
	anim.vec3_tracks = {{"pos", {{10, {1.f, 2.f, 3.f}, 0.25f, 0.f}}}};
	anim.vec4_tracks = {{"tint", {{0, {1.f, 2.f, 3.f, 4.f}, 0.f, 1.f}}}};
	anim.quat_tracks = {{"rot", {{0, {0.f, 0.f, 0.f, 1.f}}}}};
	anim.color_tracks = {{"diffuse", {{0, {1.f, 0.5f, 0.25f, 1.f}, 0.f, 0.f}}}};
	// A track without keys is written with its target alone, so its object in the document has no
	// keys member.
	anim.string_tracks = {{"label", {{0, "hello"}}}, {"empty", {}}};
	anim.instance_anim_track.keys = {{0, {"walk", qv::ALM_Loop, 1.f}}, {1000000000, {"run", qv::ALM_Infinite, 0.5f}}};
	return anim;
}

// Must match EveryGroupAnim member for member, since the writer test compares the two. Colour
// channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and is written 127, 0.25 gives
// 63.75 and is written 63. Tests edit this document through pointers such as /quat/0/keys/0/t, so
// moving a member changes which value they reach.
inline qv::json EveryGroupDocument() {
	return qv::json::parse(R"({
	  "t_start": -5, "t_end": 2000000000, "flags": ["UseQuaternionForRotation"],
	  "bool": [{"target": "visible", "keys": [{"t": 0, "v": true}, {"t": 500000000, "v": false}]}],
	  "int": [{"target": "frame", "keys": [{"t": 0, "v": 3}, {"t": 1000000000, "v": -7}]}],
	  "float": [{"target": "alpha", "keys": [{"t": 0, "v": 0.10000000149011612, "tension": 0.5, "bias": -0.25}]}],
	  "vec2": [{"target": "uv", "keys": [{"t": 0, "v": [0.5, -1.0], "tension": 0.0, "bias": 0.0}]}],
	  "vec3": [{"target": "pos", "keys": [{"t": 10, "v": [1.0, 2.0, 3.0], "tension": 0.25, "bias": 0.0}]}],
	  "vec4": [{"target": "tint", "keys": [{"t": 0, "v": [1.0, 2.0, 3.0, 4.0], "tension": 0.0, "bias": 1.0}]}],
	  "quat": [{"target": "rot", "keys": [{"t": 0, "v": [0.0, 0.0, 0.0, 1.0]}]}],
	  "color": [{"target": "diffuse", "keys": [{"t": 0, "v": [255, 127, 63, 255], "tension": 0.0, "bias": 0.0}]}],
	  "string": [{"target": "label", "keys": [{"t": 0, "v": "hello"}]}, {"target": "empty"}],
	  "instance_anim": {"keys": [{"t": 0, "name": "walk", "loop": "loop", "scale": 1.0},
	                             {"t": 1000000000, "name": "run", "loop": "infinite", "scale": 0.5}]}
	})");
}

} // namespace qv_test
