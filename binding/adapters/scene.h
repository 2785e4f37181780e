// Equality of scene handles as scripts see it: the engine's handles have no operator==.
#pragma once

#include "engine/scene/node.h"

namespace qv::bind {

// The same node or component of the same scene: one reference cell and one 64-bit reference. Two handles
// without a cell are equal when their references are.
inline bool SameHandle(const SceneHandle &a, const SceneHandle &b) { return a.cell == b.cell && a.ref == b.ref; }

} // namespace qv::bind
