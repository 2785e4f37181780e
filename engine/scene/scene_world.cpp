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
	ComputeTransformChain(slot, chain);
}

void Scene::ComputeWorldMatrices() {
	CoverTransformSlots();
	std::vector<uint32_t> chain;
	for (uint32_t i = transforms.first_used(); i != transforms.invalid_index; i = transforms.next_used(i))
		ComputeTransformChain(i, chain);
}

// Walks up to the first computed parent or a root with an explicit stack (a chain may be as long as the pool),
// then computes down from there: parents first, each slot once.
void Scene::ComputeTransformChain(uint32_t slot, std::vector<uint32_t> &chain) {
	if (!transforms.is_used(slot) || world_computed[slot])
		return;
	chain.clear();
	uint32_t top_parent = NoSlot;
	for (uint32_t s = slot;;) {
		chain.push_back(s);
		const gen_ref parent = GetParentTransformRef(transforms[s]);
		if (parent == InvalidComponentRef)
			break;
		if (world_computed[parent.idx]) {
			top_parent = parent.idx;
			break;
		}
		if (chain.size() > transforms.slot_count()) {
			CutAtFirstRepeat(chain); // the slot closing the cycle is computed as a root
			break;
		}
		s = parent.idx;
	}
	for (size_t k = chain.size(); k-- > 0;) {
		const uint32_t s = chain[k];
		const uint32_t parent = k + 1 < chain.size() ? chain[k + 1] : top_parent;
		const Mat4 local = LocalMatrix(transforms[s]);
		world_computed[s] = true;
		world[s] = parent == NoSlot ? local : world[parent] * local;
	}
}

// Only slots with both a matrix and a bit are looked at: a transform created after ReadyWorldMatrices can make
// the matrix table the longer.
void Scene::FixupPreviousWorldMatrices() {
	previous_world.resize(world.size());
	previous_world_computed.resize(world_computed.size());
	const size_t n = std::min(world.size(), previous_world_computed.size());
	for (size_t i = 0; i < n; ++i)
		if (!previous_world_computed[i])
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
