// World matrices: the update steps, the memoised parent-chain computation and the per-node world matrix.
#include "engine/scene/scene.h"
#include "foundation/log.h"

#include <unordered_set>

namespace qv {

namespace {

constexpr uint32_t NoSlot = 0xFFFFFFFF;

// A walk longer than there are slots has gone round a cycle: keep the walk up to the first slot seen twice,
// so that its last entry, whose parent is already in it, closes the cycle.
void CutAtFirstRepeat(std::vector<uint32_t> &chain) {
	std::unordered_set<uint32_t> seen;
	for (size_t i = 0; i < chain.size(); ++i)
		if (!seen.insert(chain[i]).second) {
			chain.resize(i);
			return;
		}
}

Mat4 LocalMatrix(const Scene::Transform_ &t) { return TransformationMat4(t.pos, t.rot, t.scl); }

// How many slots ahead the records of the next lookups are fetched.
constexpr uint32_t FetchAhead = 8;

} // namespace

void Scene::StorePreviousWorldMatrices() {
	world.swap(previous_world);
	world_computed.swap(previous_world_computed);
}

void Scene::ReadyWorldMatrices() {
	world.resize(transforms.slot_count());
	world_computed.assign(transforms.slot_count(), false);
}

// Transforms created since the last ReadyWorldMatrices may lie past either table.
void Scene::CoverTransformSlots() {
	const size_t n = transforms.slot_count();
	if (world.size() < n)
		world.resize(n, Mat4::Identity);
	if (world_computed.size() < n)
		world_computed.resize(n, false);
}

void Scene::ComputeTransformWorldMatrix(uint32_t slot) {
	CoverTransformSlots();
	std::vector<uint32_t> chain;
	ComputeTransformChain(slot, chain, [this](uint32_t s) { return ParentTransformSlot(transforms[s]); });
}

// The parent slot of every transform first, in slot order: each lookup is a few scattered reads independent
// of the others, so the records the slots ahead will read are fetched while the current one is looked up.
// Then the memoised walks over that table, with the parent matrix of the slots ahead fetched the same way.
void Scene::ComputeWorldMatrices() {
	CoverTransformSlots();
	const bool parents_above = FindParentSlots();
	const uint32_t n = uint32_t(transforms.slot_count());
	std::vector<uint32_t> chain;
	auto compute = [&](uint32_t slot, uint32_t ahead) {
		if (const uint32_t parent = ahead < n ? parent_slots[ahead] : NoSlot; parent != NoSlot) {
			__builtin_prefetch(&world[parent]);
			__builtin_prefetch(&transforms[parent]);
		}
		ComputeTransformChain(slot, chain, [this](uint32_t s) { return parent_slots[s]; });
	};
	if (parents_above) {
		// Every parent in a higher slot (children made first): from the top down, parents come first and
		// no walk is longer than one step. There is no cycle, so the result is that of slot order.
		for (uint32_t i = n; i-- > 0;)
			compute(i, i - FetchAhead); // wraps past 0 to a slot beyond n: nothing fetched
		return;
	}
	for (uint32_t i = 0; i < n; ++i)
		compute(i, i + FetchAhead);
}

// Fills parent_slots (NoSlot for free slots and roots); true when every parent lies in a higher slot.
bool Scene::FindParentSlots() {
	const uint32_t n = uint32_t(transforms.slot_count());
	parent_slots.assign(n, NoSlot);
	bool parents_above = true;
	for (uint32_t i = 0; i < n; ++i) {
		if (const uint32_t a = i + 2 * FetchAhead; a < n && transforms.is_used(a)) {
			const uint32_t node = transforms[a].parent.idx;
			if (nodes.is_used(node) && node < nodes.generations.size()) {
				__builtin_prefetch(&nodes[node]);
				__builtin_prefetch(&nodes.generations[node]);
			}
		}
		if (const uint32_t a = i + FetchAhead; a < n && transforms.is_used(a)) {
			const uint32_t t = GetNodeTransformRef(transforms[a].parent).idx;
			if (t < transforms.generations.size())
				__builtin_prefetch(&transforms.generations[t]);
		}
		if (!transforms.is_used(i))
			continue;
		const uint32_t parent = ParentTransformSlot(transforms[i]);
		parent_slots[i] = parent;
		parents_above = parents_above && (parent == NoSlot || parent > i);
	}
	return parents_above;
}

uint32_t Scene::ParentTransformSlot(const Transform_ &transform) const {
	const gen_ref parent = GetParentTransformRef(transform);
	return parent == InvalidComponentRef ? NoSlot : parent.idx;
}

// Walks up to the first computed parent or a root with an explicit stack (a chain may be as long as the pool),
// then computes down from there: parents first, each slot once.
template <typename ParentOf>
void Scene::ComputeTransformChain(uint32_t slot, std::vector<uint32_t> &chain, ParentOf &&parent_of) {
	if (!transforms.is_used(slot) || world_computed[slot])
		return;
	if (const uint32_t parent = parent_of(slot); parent == NoSlot || world_computed[parent]) {
		ComputeFromParent(slot, parent); // the common case, a root or a parent already done: no walk
		return;
	}
	chain.clear();
	uint32_t top_parent = NoSlot;
	for (uint32_t s = slot;;) {
		chain.push_back(s);
		const uint32_t parent = parent_of(s);
		if (parent == NoSlot)
			break;
		if (world_computed[parent]) {
			top_parent = parent;
			break;
		}
		if (chain.size() > transforms.slot_count()) {
			CutAtFirstRepeat(chain); // the slot closing the cycle is computed as a root
			break;
		}
		s = parent;
	}
	for (size_t k = chain.size(); k-- > 0;)
		ComputeFromParent(chain[k], k + 1 < chain.size() ? chain[k + 1] : top_parent);
}

// The computed bit is set with the matrix, once the parent's (if any) is done.
void Scene::ComputeFromParent(uint32_t slot, uint32_t parent) {
	const Mat4 local = LocalMatrix(transforms[slot]);
	world_computed[slot] = true;
	world[slot] = parent == NoSlot ? local : world[parent] * local;
}

// Only slots with both a matrix and a bit are looked at: a transform created after ReadyWorldMatrices can make
// the matrix table the longer.
void Scene::FixupPreviousWorldMatrices() {
	previous_world.resize(world.size());
	previous_world_computed.resize(world_computed.size());
	const size_t n = std::min(world.size(), previous_world_computed.size());
	auto bit = previous_world_computed.cbegin();
	for (size_t i = 0; i < n; ++i, ++bit)
		if (!*bit)
			previous_world[i] = world[i];
}

void Scene::Update(time_ns dt) {
	StorePreviousWorldMatrices();
	ReadyWorldMatrices();
	UpdatePlayingAnims(dt);
	ComputeWorldMatrices();
	FixupPreviousWorldMatrices();
}

uint32_t Scene::NodeWorldSlot(gen_ref node) const {
	const Node_ *record = nodes.get(node);
	if (!record) {
		warn("Invalid node");
		return NoSlot;
	}
	const gen_ref transform = record->components[NCI_Transform];
	if (!transforms.is_valid(transform)) {
		warn("Invalid node transform");
		return NoSlot;
	}
	if (transform.idx >= world.size()) {
		warn("Invalid node transform index");
		return NoSlot;
	}
	return transform.idx;
}

Mat4 Scene::GetNodeWorldMatrix(gen_ref node) const {
	const uint32_t slot = NodeWorldSlot(node);
	return slot == NoSlot ? Mat4::Identity : world[slot];
}

void Scene::SetNodeWorldMatrix(gen_ref node, const Mat4 &m) {
	const uint32_t slot = NodeWorldSlot(node);
	if (slot == NoSlot)
		return;
	world[slot] = m;
	if (world_computed.size() <= slot)
		world_computed.resize(transforms.slot_count(), false);
	world_computed[slot] = true;
}

// From the records alone, walking up with an explicit stack and multiplying down in the order of
// parent world × local. A stale ancestor, or one without a transform, contributes the identity; a walk longer
// than the pool (a cycle) takes its last transform as the root.
Mat4 Scene::ComputeNodeWorldMatrix(gen_ref node) const {
	std::vector<const Transform_ *> chain;
	bool under_missing = false; // the top of the chain hangs below a node that failed
	for (gen_ref n = node;;) {
		const Node_ *record = nodes.get(n);
		const Transform_ *transform = record ? GetTransform_(record->components[NCI_Transform]) : nullptr;
		if (!transform) {
			warn(record ? "Invalid node transform" : "Invalid node");
			under_missing = true;
			break;
		}
		chain.push_back(transform);
		if (transform->parent == InvalidNodeRef || chain.size() > transforms.slot_count())
			break;
		n = transform->parent;
	}
	if (chain.empty())
		return Mat4::Identity;
	Mat4 m = under_missing ? Mat4::Identity * LocalMatrix(*chain.back()) : LocalMatrix(*chain.back());
	for (size_t k = chain.size() - 1; k-- > 0;)
		m = m * LocalMatrix(*chain[k]);
	return m;
}

} // namespace qv
