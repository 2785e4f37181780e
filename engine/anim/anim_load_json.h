// The JSON object of a clip, reduced to its time range and flag bit 0 (quaternion rotation) until its track
// groups are written and read: they are read past, only a "quat" group holding tracks counts, for a document
// without "flags".
#pragma once

#include "engine/render/json.h"
#include "engine/anim/anim.h"

namespace qv {

// "t_start", "t_end" and "flags" (["UseQuaternionForRotation"] for bit 0, else []); a null value becomes an
// object, another kind than an object raises the library's type error.
void SaveAnimToJson(json &j, const Anim &anim);
// "t_start" and "t_end" by checked access (a floating time saturates), then flag bit 0 only ever set: by an
// element of "flags" equal to "UseQuaternionForRotation", or without "flags" by a "quat" group with tracks.
// The library's exceptions pass, the clip keeping what was read.
void LoadAnimFromJson(const json &j, Anim &anim);

} // namespace qv
