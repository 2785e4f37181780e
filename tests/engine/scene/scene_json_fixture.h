// A JSON scene document holding every section and every kind of record, written so that reading it into an
// empty scene (LSSF_All with LSSF_DoNotLoadResources, names kept in the caches) and saving it with LSSF_All gives
// it back: node and animation indices are the slots an empty scene hands out, rotations are multiples of a
// right angle, numbers are exact in a float and colour channels survive the division by 255.
#pragma once

#include "engine/render/json.h"

namespace qv_test {

// Supplies one JSON scene whose sections refer to each other by position. The components,
// collisions and scripts of a node are indices into the arrays above it, and the transforms chain
// through parent, null then 0 then 1, so inserting or reordering an entry means renumbering what
// points at it. 4294967295 is the largest unsigned 32-bit value and lies outside every array here.
// Units differ by section: transforms hold degrees, such as 90.0, collisions hold radians, such as
// 0.5. EveryKindScene parses the text; the raw literal ends at the first closing parenthesis
// followed by a quote, so no value may contain that pair.
inline const char *const kEveryKindSceneText = R"({
  "transforms": [
    {"pos": [1.0, 2.0, 3.0], "rot": [0.0, 90.0, 0.0], "scl": [1.0, 1.0, 1.0], "parent": null},
    {"pos": [0.5, 0.0, -1.0], "rot": [180.0, -90.0, 0.0], "scl": [2.0, 2.0, 2.0], "parent": 0},
    {"pos": [0.0, 0.0, 4.0], "rot": [0.0, 0.0, 0.0], "scl": [1.0, 0.5, 1.0], "parent": 1}
  ],
  "cameras": [{"zrange": {"znear": 0.25, "zfar": 512.0}, "fov": 0.5, "ortho": true, "size": 4.0}],
  "objects": [{
    "name": "models/box.mdl",
    "materials": [{
      "program": "core/shader/pbr.hps",
      "values": [{"name": "uBaseOpacityColor", "type": "vec4", "value": [1.0, 0.5, 0.25, 1.0]}],
      "textures": [{"name": "uBaseOpacityMap", "stage": 0, "path": "textures/box.png"}],
      "face_culling": "cw", "depth_test": "less", "blend_mode": "opaque",
      "write_r": true, "write_g": true, "write_b": true, "write_a": false, "write_z": true,
      "flags": []
    }],
    "material_infos": [{"name": "skin"}],
    "bones": [0, null]
  }],
  "lights": [{
    "type": "spot", "shadow_type": "map", "diffuse": [255, 51, 0, 255], "diffuse_intensity": 2.0,
    "specular": [255, 255, 255, 255], "specular_intensity": 0.5, "radius": 10.0, "inner_angle": 0.25,
    "outer_angle": 0.5, "pssm_split": [8.0, 32.0, 64.0, 128.0], "priority": 1.0, "shadow_bias": 0.125,
    "shadow_near": 0.5, "shadow_far": 64.0
  }],
  "rigid_bodies": [{
    "type": "kinematic", "linear_damping": 0.0, "angular_damping": 1.0, "restitution": 0.0, "friction": 1.0,
    "rolling_friction": 0.0, "continuous_collision_detection": true
  }],
  "collisions": [
    {"type": "capsule", "mass": 2.5, "path": "", "pos": [0.0, 1.0, 0.0], "rot": [0.0, 0.5, 0.0], "scl": [0.5, 2.0, 1.0]},
    {"type": "mesh_convex", "mass": 0.0, "path": "collisions/rock.mesh", "pos": [0.0, 0.0, 0.0],
     "rot": [0.0, 0.0, 0.0], "scl": [1.0, 1.0, 1.0]}
  ],
  "scripts": [
    {"path": "scripts/door.lua", "parameters": {
      "count": {"type": "int", "value": -3}, "label": {"type": "string", "value": "door"},
      "open": {"type": "bool", "value": true}, "speed": {"type": "float", "value": 1.5}}},
    {"path": "scripts/level.lua"}
  ],
  "instances": [
    {"name": "scenes/lamp.scn", "anim": "flicker", "loop_mode": "loop"},
    {"name": "scenes/rock.scn"}
  ],
  "nodes": [
    {"idx": 0, "name": "root", "disabled": false, "components": [0, 4294967295, 0, 4294967295, 0],
     "collisions": [{"idx": 0}, {"idx": 4294967295}], "scripts": [{"idx": 0}]},
    {"idx": 1, "name": "camera", "disabled": false, "components": [1, 0, 4294967295, 0, 4294967295]},
    {"idx": 2, "name": "lamp", "disabled": true, "components": [2, 4294967295, 4294967295, 4294967295, 4294967295],
     "instance": 0},
    {"idx": 3, "name": "twin", "disabled": false, "components": [2, 4294967295, 4294967295, 4294967295, 4294967295],
     "collisions": [{"idx": 1}], "scripts": null, "instance": 1}
  ],
  "environment": {
    "current_camera": 1, "ambient": [51, 51, 51, 255], "fog_near": 1.0, "fog_far": 100.0,
    "fog_color": [0, 0, 255, 255],
    "probe": {"irradiance_map": "env/irradiance.dds", "radiance_map": "env/radiance.dds", "type": "cube",
              "parallax": 1.0, "pos": [0.0, 1.0, 0.0], "rot": [0.0, 0.5, 0.0], "scl": [8.0, 8.0, 8.0]},
    "brdf_map": "env/brdf.dds"
  },
  "canvas": {"clear_z": false, "clear_color": true, "color": [0, 51, 255, 255]},
  "scene_scripts": [{"idx": 1}, {"idx": 4294967295}],
  "anims": [
    {"idx": 0, "anim": {"t_start": 0, "t_end": 2000000000, "flags": ["UseQuaternionForRotation"]}},
    {"idx": 1, "anim": {"t_start": -5, "t_end": 5, "flags": [],
                        "float": [{"target": "Light.Diffuse", "keys": [{"t": 0, "v": 0.5, "tension": 0.0, "bias": 0.0}]}]}}
  ],
  "scene_anims": [
    {"name": "open", "t_start": 0, "t_end": 1000000000, "anim": 0, "frame_duration": 50000000,
     "node_anims": [{"node": 2, "anim": 1}]},
    {"name": "idle", "t_start": 0, "t_end": 0, "anim": 4294967295, "frame_duration": 1, "node_anims": null}
  ],
  "key_values": {"author": "me", "level": "3"}
})";

// Parses the text anew on each call and returns the tree by value, so a test can overwrite members
// of its copy without changing what the next caller gets. Malformed text raises the library's
// parse exception here, before any scene is involved. Numbers written with a point become
// floating-point values and the others integers; 4294967295 fits because the library keeps
// integers in 64 bits. Enumeration names need care: an unknown one reads as the first value
// without an error, so a misspelt "spot" would load as "point" and show only when the saved
// document is compared.
inline qv::json EveryKindScene() { return qv::json::parse(kEveryKindSceneText); }

} // namespace qv_test
