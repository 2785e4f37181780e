// Node handle: the scene reference cell of the node's scene and the node's reference. A handle stays safe
// to hold after its node (stale) or its whole scene (orphaned) is gone.
#pragma once

#include "foundation/gen_ref.h"

#include <cstdint>
#include <utility>

namespace qv {

class Scene;

// One per scene, shared by every handle made from it. The scene nulls `scene` when it is destroyed; the cell
// itself goes with its last holder.
struct SceneRefCell {
	Scene *scene = nullptr;
	int32_t count = 0; // the scene and every handle; a plain integer, handles live on the main thread
};

// What every scene handle holds: the cell, counted while held, and a reference into one of the scene's pools.
struct SceneHandle {
	SceneRefCell *cell = nullptr; // null: no scene, holds no count
	gen_ref ref;

	constexpr SceneHandle() = default;
	SceneHandle(SceneRefCell *cell, gen_ref ref) : cell(cell), ref(ref) { acquire(); }
	SceneHandle(const SceneHandle &o) : cell(o.cell), ref(o.ref) { acquire(); }
	SceneHandle &operator=(const SceneHandle &o) {
		SceneHandle copy(o);
		std::swap(cell, copy.cell);
		std::swap(ref, copy.ref);
		return *this;
	}
	~SceneHandle() { release(); }

	// The scene, or null once the handle is orphaned.
	Scene *scene() const { return cell ? cell->scene : nullptr; }

private:
	void acquire() {
		if (cell)
			++cell->count;
	}
	void release() {
		if (cell && --cell->count == 0)
			delete cell;
	}
};

struct Node : SceneHandle {
	using SceneHandle::SceneHandle;
	constexpr Node() = default;
};

// No scene and the invalid reference.
inline const Node NullNode{};

} // namespace qv
