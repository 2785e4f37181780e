// Instances: the instance component, the hosts that carry one, the setup that loads an instance file below its
// host, the destruction and the move of what a setup created, and the on-instantiate animation.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_load.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

#include <set>

namespace qv {

namespace {

// A node becomes a host when it is mapped to an instance component, which names a scene file.
// Setup loads that file into this scene, hangs its roots below the host, flags all it made as
// instance content and records it in a view keyed by the host. Destroying and moving an instance
// work from that view, and the on-instantiate animation is looked up in it, so setup has to come
// first. Nested instances run through the same setup, held back by a depth cap and a node budget
// shared through the instantiation state.
const char *const StaleInstance = InstanceWarnings.stale;

// The nesting cap alone lets a file instancing itself k times create k + k² + k³ + k⁴ nodes; the work of one
// instantiation is bounded by this instead.
constexpr uint64_t InstantiationNodeBudget = 1000000;

} // namespace

Instance Scene::CreateInstance() { return {cell, instances.add_ref(Instance_{})}; }

// Stores the path and nothing more; the file is not read until NodeSetupInstance runs on a node
// that carries the instance.
Instance Scene::CreateInstance(const std::string &path) {
	Instance instance = CreateInstance();
	instance.SetPath(path);
	return instance;
}

// Removes the component alone. The content it brought in stays until GarbageCollect finds the host
// without a live instance and destroys the view.
void Scene::DestroyInstance(gen_ref ref) { instances.remove_ref(ref); }

std::string Scene::GetInstancePath(gen_ref ref) const {
	return ReadField(instances.get(ref), &Instance_::name, std::string(), StaleInstance);
}

void Scene::SetInstancePath(gen_ref ref, const std::string &path) {
	WriteField(instances.get(ref), &Instance_::name, path, StaleInstance);
}

std::string Scene::GetOnInstantiateAnim(gen_ref ref) const {
	return ReadField(instances.get(ref), &Instance_::anim, std::string(), StaleInstance);
}

void Scene::SetOnInstantiateAnim(gen_ref ref, const std::string &name) {
	WriteField(instances.get(ref), &Instance_::anim, name, StaleInstance);
}

// Empties the name only; an animation already playing goes on, and the loop mode is kept.
void Scene::ClearOnInstantiateAnim(gen_ref ref) {
	WriteField(instances.get(ref), &Instance_::anim, std::string(), StaleInstance);
}

AnimLoopMode Scene::GetOnInstantiateAnimLoopMode(gen_ref ref) const {
	return AnimLoopMode(ReadField(instances.get(ref), &Instance_::loop_mode, uint8_t(ALM_Once), StaleInstance));
}

// Stored as one byte and cast back on reading, so the values of AnimLoopMode have to fit into 0 to
// 255.
void Scene::SetOnInstantiateAnimLoopMode(gen_ref ref, AnimLoopMode loop_mode) {
	WriteField(instances.get(ref), &Instance_::loop_mode, uint8_t(loop_mode), StaleInstance);
}

ScenePlayAnimRef Scene::GetOnInstantiatePlayAnimRef(gen_ref ref) const {
	return ReadField(instances.get(ref), &Instance_::play_anim_ref, InvalidScenePlayAnimRef, StaleInstance);
}

// The empty handle means that the node is no host. A returned handle can still be dead, because
// the component is not looked up here; Instance::IsValid tells.
Instance Scene::GetNodeInstance(gen_ref node) const {
	const gen_ref ref = GetNodeInstanceRef(node);
	if (ref == InvalidComponentRef)
		return {};
	return {cell, ref};
}

gen_ref Scene::GetNodeInstanceRef(gen_ref node) const {
	const auto it = node_instance.find(node);
	return it == node_instance.end() ? InvalidComponentRef : it->second;
}

// The invalid reference is never stored but removes the entry, so an entry means that the node is
// a host. Content already set up is not touched: the next setup replaces it, or a collection
// removes it once the host has no instance.
void Scene::SetNodeInstance(gen_ref node, gen_ref instance) {
	if (instance == InvalidComponentRef)
		node_instance.erase(node);
	else
		node_instance[node] = instance;
}

// The reference points into the map, so do not hold it across a setup, destroy, move or
// collection, all of which can erase the entry. Nodes without a view share one static empty view.
const SceneView &Scene::GetNodeInstanceSceneView(gen_ref node) const {
	static const SceneView none;
	const auto it = node_instance_view.find(node);
	if (it != node_instance_view.end())
		return it->second;
	warn(format("No instance scene view on node (%1:%2)").arg(node.idx).arg(node.gen).c_str());
	return none;
}

bool Scene::NodeSetupInstance(gen_ref node, const Reader &reader, const ReadProvider &provider,
                              PipelineResources &resources, const PipelineInfo &pipeline, uint32_t flags,
                              int recursion_level) {
	// The depth cap counts as success, so a file that instances itself ends without an error:
	// level 4 still loads, level 5 returns true untouched.
	if (recursion_level > 4)
		return true;
	// Applies to nested setups only; the outermost one always starts. If the counter stood at 500
	// when it began, nested setups are refused from 1000500 on. The test runs between loads, so a
	// single large file can pass the limit.
	if (instantiation.depth > 0 && nodes_created - instantiation.first_node >= InstantiationNodeBudget) {
		// One warning per outermost instantiation, however many nested hosts are refused
		// afterwards.
		if (!instantiation.warned) {
			warn(format("Instance '%1' stopped at 1000000 nodes, its further nested instances are not set up")
			         .arg(instantiation.path)
			         .c_str());
			instantiation.warned = true;
		}
		return false;
	}

	// Return values differ by cause: a node that is no host gives false, while a host whose
	// component is gone gives true further down, with nothing loaded.
	const auto entry = node_instance.find(node);
	if (entry == node_instance.end())
		return false;
	const Node_ *host = nodes.get(node);
	// Taken now because the load adds nodes and can move the host's record, after which the
	// pointer must not be used. A dead node counts as disabled.
	const bool host_enabled = host && IsEnabledNodeFlags(host->flags);
	InvalidateAnimPlayers(node, InvalidAnimRef, InvalidSceneAnimRef);
	const Instance_ *instance = instances.get(entry->second);
	if (!instance)
		return true;
	// A host keeps one copy of its content: what an earlier setup created would otherwise stay in the scene,
	// listed in no view, out of reach of every destroy and of collection.
	if (node_instance_view.contains(node))
		NodeDestroyInstance(node);

	// A copy: the nested loads add instance records, which may move this one.
	const std::string path = instance->name;
	// Only the outermost setup resets the shared state, so that nested ones count against the same
	// starting number and the warning names the file that began it all.
	if (instantiation.depth == 0)
		instantiation = {0, nodes_created, false, path};
	++instantiation.depth;
	LoadSceneContext ctx;
	ctx.recursion_level = recursion_level;
	// What a failed load created stays in the scene: it needs a view, or no destroy or collection reaches it.
	const auto finish = [&](bool ok) {
		// Every way out of the load passes here, exceptions included. A missed decrement would
		// leave the depth above 0, and later setups would run against an old budget.
		--instantiation.depth;
		const SceneView &made = ctx.view;
		// A failed load that made nothing leaves no view behind. A successful load of an empty
		// file does get one, so the host counts as set up.
		if (!ok && made.nodes.empty() && made.anims.empty() && made.scene_anims.empty())
			return false;
		// Marking comes first because it reads the view through a reference to ctx.view, which the
		// next line moves from.
		MarkInstanceContent(node, host_enabled, made);
		node_instance_view[node] = std::move(ctx.view);
		return ok;
	};
	bool ok;
	try {
		const OpenReadHandle file(provider, path.c_str(), IsSilentLoad(flags));
		ok = LoadScene(reader, file.handle, path.c_str(), *this, reader, provider, resources, pipeline, ctx, flags);
	} catch (...) {
		finish(false); // a damaged document's exception goes on to the caller
		throw;
	}
	return finish(ok);
}

// Root transforms of the file hang below the host; parents inside the file stay. The nested instances of the
// file were set up before this, under hosts still enabled: a disabled host disables their content too.
void Scene::MarkInstanceContent(gen_ref host, bool host_enabled, const SceneView &view) {
	// The host's state has a flag of its own beside NF_Disabled, so a node disabled in its file
	// remains so when the host is enabled again.
	const uint32_t node_flags = NF_Instantiated | (host_enabled ? 0 : NF_InstanceDisabled);
	for (const gen_ref ref : view.nodes) {
		Node_ *record = nodes.get(ref);
		if (!record)
			continue;
		record->flags |= node_flags;
		// Only transforms without a parent are roots. Overwriting the others would flatten the
		// hierarchy of the file.
		if (Transform_ *transform = GetTransform_(record->components[NCI_Transform]);
		    transform && transform->parent == InvalidNodeRef)
			transform->parent = host;
		// The loop covers just the nodes of this file. A nested host has its own view, whose nodes
		// are reached through DisableNode_.
		if (!host_enabled && node_instance_view.contains(ref))
			DisableNode_(ref, true);
	}
	for (const gen_ref ref : view.anims)
		if (Anim *anim = anims.get(ref))
			anim->flags |= Anim::InstanceOwned;
	for (const gen_ref ref : view.scene_anims)
		if (SceneAnim *scene_anim = scene_anims.get(ref))
			scene_anim->flags |= SceneAnim::InstanceOwned;
}

bool Scene::NodeSetupInstanceFromFile(gen_ref node, PipelineResources &resources, const PipelineInfo &pipeline,
                                      uint32_t flags, int recursion_level) {
	return NodeSetupInstance(node, g_file_reader, g_file_read_provider, resources, pipeline, flags, recursion_level);
}

bool Scene::NodeSetupInstanceFromAssets(gen_ref node, PipelineResources &resources, const PipelineInfo &pipeline,
                                        uint32_t flags, int recursion_level) {
	return NodeSetupInstance(node, g_assets_reader, g_assets_read_provider, resources, pipeline, flags,
	                         recursion_level);
}

// The host keeps its instance component, so it can be set up again afterwards. Animations are
// stopped first, while the scene animations they play still exist.
void Scene::NodeDestroyInstance(gen_ref node) {
	InvalidateAnimPlayers(node, InvalidAnimRef, InvalidSceneAnimRef);
	NodeStopOnInstantiateAnim(node);
	const auto it = node_instance_view.find(node);
	if (it == node_instance_view.end()) {
		warn("Invalid node instance view");
		return;
	}
	// The view leaves the map before its nodes are destroyed, so destroying them can change the
	// map without touching the list being walked.
	const SceneView view = std::move(it->second);
	node_instance_view.erase(it);
	DestroyViewContent(view);
}

// Walks the view of the host and the views of the hosts nested in it. If the host's view lists A
// and A's view lists B, asking for B checks A, queues it, then finds B and returns true. The
// visited set keeps a node from being queued twice, so the walk ends even if views should refer to
// each other.
bool Scene::IsInstanceContentOf(gen_ref host, gen_ref node) const {
	std::set<gen_ref> visited{host};
	std::vector<gen_ref> pending{host};
	while (!pending.empty()) {
		const auto view = node_instance_view.find(pending.back());
		pending.pop_back();
		if (view == node_instance_view.end())
			continue;
		for (const gen_ref ref : view->second.nodes) {
			if (ref == node)
				return true;
			if (visited.insert(ref).second)
				pending.push_back(ref);
		}
	}
	return false;
}

// Moving onto itself would destroy the instance, and into its own content would give `to` a view that lists
// `to`: both are refused.
void Scene::NodeMoveInstance(gen_ref from, gen_ref to) {
	if (!nodes.is_valid(from) || !nodes.is_valid(to) || from == to || IsInstanceContentOf(from, to))
		return;
	// The target gives up its old instance before anything is moved; done later, this would
	// destroy the content just received. A target without a view only causes a warning.
	NodeDestroyInstance(to);
	node_instance.erase(to);

	if (const auto view = node_instance_view.find(from); view != node_instance_view.end()) {
		// Taken out and erased before the entry for the target is added, so no iterator is used
		// across an insertion.
		SceneView moved = std::move(view->second);
		node_instance_view.erase(view);
		const bool to_disabled = nodes.get(to)->flags & NF_Disabled;
		for (const gen_ref ref : moved.nodes) {
			if (!nodes.is_valid(ref))
				continue;
			const gen_ref transform = GetNodeTransformRef(ref);
			// Only transforms hanging directly below the old host change their parent; deeper ones
			// follow through their own parents.
			if (const Transform_ *record = GetTransform_(transform); record && record->parent == from)
				SetTransformParent(transform, to);
			// Both branches are needed, as the content still carries the state of the old host,
			// which can differ from that of the new one.
			if (to_disabled)
				DisableNode_(ref, true);
			else
				EnableNode_(ref, true);
		}
		node_instance_view[to] = std::move(moved);
	}

	// Separate from the view, because a host that was never set up still has a component to move.
	// The record itself stays in the pool, so path, animation name and the reference of a running
	// animation come along.
	if (const auto instance = node_instance.find(from); instance != node_instance.end()) {
		node_instance[to] = instance->second;
		node_instance.erase(instance);
	}
}

void Scene::NodeStopOnInstantiateAnim(gen_ref node) {
	Instance_ *instance = instances.get(GetNodeInstanceRef(node));
	if (!instance)
		return;
	// Resetting the reference after the stop keeps a later call from stopping the same play again.
	StopAnim(instance->play_anim_ref);
	instance->play_anim_ref = InvalidScenePlayAnimRef;
}

ScenePlayAnimRef Scene::NodeStartOnInstantiateAnim(gen_ref node) {
	// Stopping first keeps one play per instance; otherwise the old reference would be overwritten
	// and nothing here could stop that animation.
	NodeStopOnInstantiateAnim(node);
	Instance_ *instance = instances.get(GetNodeInstanceRef(node));
	if (!instance || instance->anim.empty())
		return InvalidScenePlayAnimRef;
	const auto view = node_instance_view.find(node);
	if (view == node_instance_view.end())
		return InvalidScenePlayAnimRef;
	// Searched by name within the view of this host, so two hosts of the same file each play their
	// own copy.
	const SceneAnimRef scene_anim = view->second.GetSceneAnim(*this, instance->anim);
	instance->play_anim_ref = PlayAnim(scene_anim, AnimLoopMode(instance->loop_mode), E_Linear, UnspecifiedAnimTime,
	                                   UnspecifiedAnimTime, false, 1.f);
	return instance->play_anim_ref;
}

// The first live animation with the name wins, in the order of the view; references to destroyed
// ones are passed over.
gen_ref SceneView::GetSceneAnim(const Scene &scene, const std::string &name) const {
	for (const gen_ref ref : scene_anims)
		if (const SceneAnim *anim = scene.scene_anims.get(ref); anim && anim->name == name)
			return ref;
	return InvalidSceneAnimRef;
}

std::vector<Node> SceneView::GetNodes(const Scene &scene) const { return NodeRefsToNodes(scene, nodes); }

// Needs both a scene that still exists and a component that is still in its pool, and unlike the
// accessors this function issues no warning itself.
bool Instance::IsValid() const { return scene() && scene()->IsValidInstanceRef(ref); }

std::string Instance::GetPath() const {
	return ForwardGet(*this, InstanceWarnings, std::string(), &Scene::GetInstancePath);
}
void Instance::SetPath(const std::string &path) { ForwardSet(*this, InstanceWarnings, &Scene::SetInstancePath, path); }
std::string Instance::GetOnInstantiateAnim() const {
	return ForwardGet(*this, InstanceWarnings, std::string(), &Scene::GetOnInstantiateAnim);
}
void Instance::SetOnInstantiateAnim(const std::string &name) {
	ForwardSet(*this, InstanceWarnings, &Scene::SetOnInstantiateAnim, name);
}
// Uses WithScene directly because, unlike the ForwardSet calls, there is no value to hand on.
void Instance::ClearOnInstantiateAnim() {
	WithScene(*this, InstanceWarnings, [&](Scene &s) { s.ClearOnInstantiateAnim(ref); });
}
AnimLoopMode Instance::GetOnInstantiateAnimLoopMode() const {
	return ForwardGet(*this, InstanceWarnings, ALM_Once, &Scene::GetOnInstantiateAnimLoopMode);
}
void Instance::SetOnInstantiateAnimLoopMode(AnimLoopMode loop_mode) {
	ForwardSet(*this, InstanceWarnings, &Scene::SetOnInstantiateAnimLoopMode, loop_mode);
}
gen_ref Instance::GetOnInstantiatePlayAnimRef() const {
	return ForwardGet(*this, InstanceWarnings, InvalidScenePlayAnimRef, &Scene::GetOnInstantiatePlayAnimRef);
}

} // namespace qv
