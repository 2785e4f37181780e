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

struct Node {
	SceneRefCell *cell = nullptr; // null: no scene, holds no count
	gen_ref ref;

	constexpr Node() = default;
	Node(SceneRefCell *cell, gen_ref ref) : cell(cell), ref(ref) { acquire(); }
	Node(const Node &o) : cell(o.cell), ref(o.ref) { acquire(); }
	Node &operator=(const Node &o) {
		Node copy(o);
		std::swap(cell, copy.cell);
		std::swap(ref, copy.ref);
		return *this;
	}
	~Node() { release(); }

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

// No scene and the invalid reference.
inline const Node NullNode{};

} // namespace qv
