// Nodes: creation, enabling through instance views, names, flags, component links, lookups, hierarchy
// queries, node lists and the per-node collision lists.
#include "engine/scene/pool.h"
#include "engine/scene/ref_list.h"
#include "engine/scene/scene.h"
#include "foundation/log.h"

#include <set>
#include <string_view>

namespace qv {

Node Scene::CreateNode(std::string name) {
	Node_ record;
	record.name = std::move(name);
	// Counts creations, not live nodes: DestroyNode does not lower it.
	++nodes_created;
	return {cell, nodes.add_ref(std::move(record))};
}

void Scene::DestroyNode(gen_ref node) {
	// Runs before the removal, while the reference still names a live node.
	InvalidateAnimPlayers(node, InvalidAnimRef, InvalidSceneAnimRef);
	nodes.remove_ref(node);
}

bool Scene::ReserveNodes(size_t count) { return nodes.reserve(count); }

// The host first, then the nodes of its instance views depth first, each at most once: a view edited to list
// its own host (or a host above it) would otherwise recurse without end. A second visit of a node changes
// nothing, so without such a cycle the result is that of plain recursion.
void Scene::SwitchNode_(gen_ref node, bool from_instance, bool enable) {
	const SceneView *view = SwitchNodeFlag(node, from_instance, enable);
	if (!view)
		return;
	// The host counts as visited from the start, so a view that lists it cannot set or clear the
	// instance bit on it.
	std::set<gen_ref> visited{node};
	// The stack is popped from the back, so lists are pushed reversed to be visited in their own
	// order. For a view {A, B} the stack is B, A: A is popped first, and the nodes of its own view
	// land on top of B and go before it.
	std::vector<gen_ref> pending(view->nodes.rbegin(), view->nodes.rend());
	while (!pending.empty()) {
		const gen_ref ref = pending.back();
		pending.pop_back();
		if (!visited.insert(ref).second)
			continue;
		// Nodes reached through a view are always switched with from_instance true, whatever the
		// caller passed for the host, so their own NF_Disabled bit is left alone.
		if (const SceneView *inner = SwitchNodeFlag(ref, true, enable))
			pending.insert(pending.end(), inner->nodes.rbegin(), inner->nodes.rend());
	}
}

// Switches one node; the instance view to go on with, or null.
const SceneView *Scene::SwitchNodeFlag(gen_ref ref, bool from_instance, bool enable) {
	Node_ *record = nodes.get(ref);
	if (!record) {
		warn("Invalid node reference");
		return nullptr;
	}
	// Two independent bits keep the two reasons for being disabled apart. A node disabled by
	// itself inside an instance gains NF_InstanceDisabled when the host is disabled and loses it
	// when the host is enabled again, but NF_Disabled survives and the node stays off.
	const uint32_t bit = from_instance ? NF_InstanceDisabled : NF_Disabled;
	if (enable) {
		record->flags &= ~bit;
		if (!IsEnabledNodeFlags(record->flags))
			return nullptr; // still disabled: its content stays so
	} else {
		record->flags |= bit;
	}
	// The pointer goes into the map's own value; it holds during the walk because SwitchNode_
	// changes flags only and never adds or removes views.
	const auto view = node_instance_view.find(ref);
	return view == node_instance_view.end() ? nullptr : &view->second;
}

std::string Scene::GetNodeName(gen_ref node) const {
	if (const Node_ *record = nodes.get(node))
		return record->name;
	warn("Invalid node");
	return {};
}

void Scene::SetNodeName(gen_ref node, const std::string &name) {
	if (Node_ *record = nodes.get(node))
		record->name = name;
	else
		warn("Invalid node");
}

uint32_t Scene::GetNodeFlags(gen_ref node) const {
	if (const Node_ *record = nodes.get(node))
		return record->flags;
	warn("Invalid node");
	return 0;
}

// Replaces the whole word, NF_Instantiated included, and does not pass anything on to instance
// views as SwitchNode_ does.
void Scene::SetNodeFlags(gen_ref node, uint32_t flags) {
	if (Node_ *record = nodes.get(node))
		record->flags = flags;
	else
		warn("Invalid node");
}

bool Scene::IsLiveComponent(NodeComponentIdx idx, gen_ref ref) const {
	switch (idx) {
	case NCI_Transform:
		return transforms.is_valid(ref);
	case NCI_Camera:
		return cameras.is_valid(ref);
	case NCI_Object:
		return objects.is_valid(ref);
	case NCI_Light:
		return lights.is_valid(ref);
	case NCI_RigidBody:
		return rigid_bodies.is_valid(ref);
	}
	return false;
}

void Scene::SetNodeComponent(gen_ref node, NodeComponentIdx idx, gen_ref ref) {
	// idx indexes the record's array directly, so it must be below NodeComponentCount. The
	// reference is stored unchecked; ListNodes tests liveness when it filters by component.
	if (Node_ *record = nodes.get(node))
		record->components[idx] = ref;
	else
		warn("Invalid node");
}

Node Scene::GetNode(const std::string &name) const {
	// With duplicate names the first node in pool order wins, instantiated nodes included. No
	// match gives a handle on InvalidNodeRef, without a warning.
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i))
		if (nodes[i].name == name)
			return {cell, RefOfSlot(nodes, i)};
	return {cell, InvalidNodeRef};
}

Node Scene::GetNodeEx(const std::string &path) const {
	std::vector<gen_ref> roots;
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i)) {
		const Transform_ *transform = GetTransform_(nodes[i].components[NCI_Transform]);
		// A node whose parent reference is set but stale is not a root here, so no path can start
		// at it.
		if (!transform || transform->parent == InvalidNodeRef)
			roots.push_back(RefOfSlot(nodes, i));
	}
	return {cell, GetNodeEx_(roots, path)};
}

// One path component per round, each searched among the candidates the previous one gave.
gen_ref Scene::GetNodeEx_(const std::vector<gen_ref> &candidates, const std::string &path) const {
	// For "car/wheel:bolt", "car" is sought among the candidates, "wheel" among the children of
	// that node, and "bolt" among the top nodes of the view that "wheel" hosts. The search never
	// backtracks: if two candidates are named "car", only the first one is followed.
	std::vector<gen_ref> next;
	const std::vector<gen_ref> *among = &candidates;
	std::string_view rest = path;
	for (;;) {
		const size_t p = rest.find_first_of("/:");
		// A component that begins with a separator is the whole rest, as qv::left(path, 0) is the whole path.
		const std::string_view head = p == 0 || p == rest.npos ? rest : rest.substr(0, p);
		gen_ref match = InvalidNodeRef;
		for (const gen_ref ref : *among)
			if (const Node_ *record = nodes.get(ref); record && record->name == head) {
				match = ref;
				break;
			}
		if (match == InvalidNodeRef || p == rest.npos)
			return match;

		std::vector<gen_ref> found;
		if (rest[p] == '/') {
			found = GetNodeChildRefs(match);
		} else {
			const auto view = node_instance_view.find(match);
			if (view == node_instance_view.end())
				return InvalidNodeRef;
			// The view's top nodes: those without a live transform and those parented to the host.
			for (const gen_ref ref : view->second.nodes) {
				// Must come before the indexing below, which uses the slot number alone and would
				// not notice that the reference is stale.
				if (!nodes.is_valid(ref))
					continue;
				const Transform_ *transform = GetTransform_(nodes[ref.idx].components[NCI_Transform]);
				if (!transform || transform->parent == match)
					found.push_back(ref);
			}
		}
		next = std::move(found);
		// From the second round on this points at next itself, whose contents are replaced by the
		// move while its address stays the same.
		among = &next;
		// A trailing separator leaves an empty rest, which then matches only a node with an empty
		// name.
		rest = rest.substr(p + 1);
	}
}

bool Scene::IsChildOf(gen_ref node, gen_ref parent) const {
	const Transform_ *transform = GetTransform_(GetNodeTransformRef(node));
	// Tests the direct parent only. A node without a transform counts as a child of
	// InvalidNodeRef, that is, as top level.
	return transform ? transform->parent == parent : parent == InvalidNodeRef;
}

std::vector<gen_ref> Scene::GetNodeChildRefs(gen_ref parent) const {
	std::vector<gen_ref> children;
	children.reserve(16);
	// Scans the whole pool on each call; to query many parents, BuildNodesChildren gathers all the
	// lists in a fixed number of passes. Passing InvalidNodeRef gives the parentless nodes that
	// have a transform, but not those without one.
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i)) {
		const Transform_ *transform = GetTransform_(nodes[i].components[NCI_Transform]);
		if (transform && transform->parent == parent)
			children.push_back(RefOfSlot(nodes, i));
	}
	return children;
}

std::vector<Node> Scene::GetNodeChildren(gen_ref parent) const {
	return NodeRefsToNodes(*this, GetNodeChildRefs(parent));
}

NodesChildren Scene::BuildNodesChildren() const {
	NodesChildren out;
	// The live parent of each node with a live transform, else the invalid reference.
	auto parent_of = [this](uint32_t slot) {
		const Transform_ *transform = GetTransform_(nodes[slot].components[NCI_Transform]);
		return transform && nodes.is_valid(transform->parent) ? transform->parent : InvalidNodeRef;
	};
	// Counts the children of each parent first, so that all lists can share one array. The fill
	// pass below must use the same parent_of test, or it would write outside the blocks sized
	// here.
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i))
		if (const gen_ref parent = parent_of(i); parent != InvalidNodeRef)
			++out.parents[parent].count;

	uint32_t offset = 0;
	for (auto &[parent, block] : out.parents) {
		// Gives each parent its range and resets count to serve as the write position. With two
		// children for A and then one for B, the offsets are 0 and 2 and the array holds three
		// entries; after the fill the counts are back at 2 and 1.
		block.offset = offset;
		offset += block.count;
		block.count = 0;
	}
	out.children.resize(offset);

	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i))
		if (const gen_ref parent = parent_of(i); parent != InvalidNodeRef) {
			NodesChildren::Block &block = out.parents[parent];
			out.children[block.offset + block.count++] = RefOfSlot(nodes, i);
		}
	return out;
}

std::vector<gen_ref> NodesChildren::GetChildren(gen_ref parent) const {
	// Reads the snapshot taken by BuildNodesChildren, so later changes of parent do not show. A
	// node without children has no block and gives an empty list.
	const auto it = parents.find(parent);
	if (it == parents.end())
		return {};
	const auto first = children.begin() + it->second.offset;
	return {first, first + it->second.count};
}

std::vector<Node> NodeRefsToNodes(const Scene &scene, const std::vector<gen_ref> &refs) {
	std::vector<Node> out;
	out.reserve(refs.size());
	for (const gen_ref ref : refs)
		out.emplace_back(scene.GetSceneRefCell(), ref);
	return out;
}

// component < 0: every node; otherwise only those whose component of that kind is live.
std::vector<Node> Scene::ListNodes(bool instantiated_too, int component) const {
	std::vector<Node> out;
	out.reserve(nodes.size());
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i)) {
		const Node_ &record = nodes[i];
		if (!instantiated_too && (record.flags & NF_Instantiated))
			continue;
		// The sign test comes first, so that a negative component never reaches the array index.
		if (component >= 0 && !IsLiveComponent(NodeComponentIdx(component), record.components[component]))
			continue;
		out.emplace_back(cell, RefOfSlot(nodes, i));
	}
	return out;
}

std::vector<Node> Scene::GetNodes() const { return ListNodes(false, -1); }
std::vector<Node> Scene::GetAllNodes() const { return ListNodes(true, -1); }

std::vector<Node> Scene::GetNodesWithComponent(NodeComponentIdx idx) const {
	// The unsigned cast turns a negative value into a huge one, so a single comparison rejects
	// both ends. Without it, -1 would reach ListNodes and mean every node.
	if (uint32_t(idx) >= NodeComponentCount)
		return {};
	return ListNodes(false, idx);
}

std::vector<Node> Scene::GetAllNodesWithComponent(NodeComponentIdx idx) const {
	if (uint32_t(idx) >= NodeComponentCount)
		return {};
	return ListNodes(true, idx);
}

size_t Scene::GetNodeCount() const {
	size_t count = 0;
	// Applies the same filter as GetNodes, without building the list.
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i))
		if (!(nodes[i].flags & NF_Instantiated))
			++count;
	return count;
}

gen_ref Scene::IsInstantiatedBy(gen_ref node) const {
	// Searches every view in turn; if several list the node, the first host met is returned.
	for (const auto &[host, view] : node_instance_view)
		for (const gen_ref ref : view.nodes)
			if (ref == node)
				return host;
	return InvalidNodeRef;
}

size_t Scene::GetNodeCollisionCount(gen_ref node) const {
	return nodes.is_valid(node) ? NodeRefListSize(node_collisions, node) : 0;
}

gen_ref Scene::GetNodeCollisionRef(gen_ref node, size_t i) const {
	return nodes.is_valid(node) ? NodeRefListEntry(node_collisions, node, i) : InvalidComponentRef;
}

Collision Scene::GetNodeCollision(gen_ref node, size_t i) const {
	const gen_ref ref = GetNodeCollisionRef(node, i);
	// Gives a default handle, without this scene's cell, when the node is invalid or the entry
	// holds no reference.
	if (ref == InvalidComponentRef)
		return {};
	return {cell, ref};
}

void Scene::SetNodeCollision(gen_ref node, size_t i, const Collision &collision) {
	SetNodeListEntry(node_collisions, node, i, collision.ref, "Invalid node collision index");
}

void Scene::RemoveNodeCollision(gen_ref node, gen_ref collision) {
	RemoveNodeListEntries(node_collisions, node, collision);
}

void Scene::RemoveNodeCollision(gen_ref node, size_t i) { RemoveNodeListEntry(node_collisions, node, i); }

void Scene::SetNodeListEntry(NodeRefLists &lists, gen_ref node, size_t i, gen_ref ref,
                             const char *bad_index_warning) {
	// Both checks precede lists[node], which would create a list for the key; a refused call
	// therefore leaves the map unchanged.
	if (!nodes.is_valid(node)) {
		warn("Invalid node");
		return;
	}
	if (!IsStorableRefListIndex(i)) {
		warn(bad_index_warning);
		return;
	}
	SetRefListEntry(lists[node], i, ref);
}

// A live node without a list gets an empty one.
void Scene::RemoveNodeListEntries(NodeRefLists &lists, gen_ref node, gen_ref ref) {
	if (nodes.is_valid(node))
		RemoveRefListEntries(lists[node], ref);
	else
		warn("Invalid node");
}

void Scene::RemoveNodeListEntry(NodeRefLists &lists, gen_ref node, size_t i) {
	// As in the removal by reference, lists[node] creates an empty list for a live node that had
	// none.
	if (nodes.is_valid(node))
		RemoveRefListEntry(lists[node], i);
	else
		warn("Invalid node");
}

} // namespace qv
