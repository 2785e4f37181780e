/*
 * Draws a scene as nested Dear ImGui trees. DebugSceneExplorer picks the root nodes and hands each
 * to DebugNode, which recurses into child nodes and into the nodes of an instance, and passes the
 * instance's clips to DebugAnim and DebugSceneAnim. This code keeps nothing between frames but
 * g_pause_clock: the scene is read again at each draw, and a closed branch skips the reads for its
 * contents. Each TreeNode that returns true must be matched by one TreePop.
 */
#include "engine/scene/debugger.h"

#include "engine/scene/scene.h"
#include "foundation/clock.h"
#include "foundation/format.h"

#include <imgui.h>

#include <string>
#include <type_traits>
#include <vector>

namespace qv {

bool g_pause_clock = false;

namespace {

// The name is looked up for a live node alone; a stale reference to slot 5, generation 2 gives
// "NodeRef 5.2: InvalidRef".
std::string FormatNodeRef(const Scene &scene, gen_ref node) {
	return format("NodeRef %1.%2: %3")
	    .arg(node.idx)
	    .arg(node.gen)
	    .arg(scene.IsValidNodeRef(node) ? scene.GetNodeName(node) : std::string("InvalidRef"))
	    .text;
}

template <typename Track> void DebugTrackGroup(const char *name, const std::vector<Track> &tracks) {
	// Emptiness is tested first, so a clip without tracks of this type shows no heading at all. A
	// false TreeNode has pushed nothing, hence the return without TreePop.
	if (tracks.empty() || !ImGui::TreeNode(name))
		return;
	for (size_t i = 0; i < tracks.size(); ++i) {
		// The track's index serves as the ImGui id, because two tracks may share a target and ids
		// made from equal labels would collide.
		const void *id = reinterpret_cast<const void *>(i);
		const char *target = tracks[i].target.c_str();
		bool open;
		if constexpr (std::is_same_v<Track, AnimTrackT<bool>> || std::is_same_v<Track, AnimTrackT<int>>)
			open = ImGui::TreeNode(id, "Track (target: %s)", target);
		else
			open = ImGui::TreeNode(id, "Track Hermite (target: %s)", target);
		if (open) {
			ImGui::Text("%d key(s)", int(tracks[i].keys.size()));
			ImGui::TreePop();
		}
	}
	ImGui::TreePop();
}

void DebugAnim(const Scene &scene, gen_ref ref) {
	const Anim *anim = scene.GetAnim(ref);
	const std::string label =
	    format(anim ? "AnimRef %1.%2" : "AnimRef %1.%2: InvalidRef").arg(ref.idx).arg(ref.gen).text;
	if (!ImGui::TreeNode(label.c_str()))
		return;
	if (anim) {
		DebugTrackGroup("Bool", anim->bool_tracks);
		DebugTrackGroup("Int", anim->int_tracks);
		DebugTrackGroup("Float", anim->float_tracks);
		DebugTrackGroup("Vec2", anim->vec2_tracks);
		DebugTrackGroup("Vec3", anim->vec3_tracks);
		DebugTrackGroup("Vec4", anim->vec4_tracks);
		DebugTrackGroup("Color", anim->color_tracks);
	}
	ImGui::TreePop();
}

void DebugSceneAnim(const Scene &scene, gen_ref ref) {
	const SceneAnim *scene_anim = scene.GetSceneAnim(ref);
	const std::string label = format("SceneAnimRef %1.%2: %3")
	                              .arg(ref.idx)
	                              .arg(ref.gen)
	                              .arg(scene_anim ? scene_anim->name : std::string("InvalidRef"))
	                              .text;
	if (!ImGui::TreeNode(label.c_str()))
		return;
	if (scene_anim) {
		if (ImGui::TreeNode("Scene animation")) {
			DebugAnim(scene, scene_anim->anim);
			ImGui::TreePop();
		}
		if (ImGui::TreeNode("Node animations")) {
			for (const NodeAnim &node_anim : scene_anim->node_anims)
				if (ImGui::TreeNode(FormatNodeRef(scene, node_anim.node).c_str())) {
					ImGui::PushID(int(node_anim.node.idx));
					DebugAnim(scene, node_anim.anim);
					// Undone in reverse order: TreePop also pops an id, so PopID has to come
					// first.
					ImGui::PopID();
					ImGui::TreePop();
				}
			ImGui::TreePop();
		}
	} else {
		ImGui::Text("Invalid ref");
	}
	ImGui::TreePop();
}

void DebugNode(const Scene &scene, gen_ref node, const NodesChildren &children) {
	ImGui::PushID(int(node.idx));
	if (ImGui::TreeNode(FormatNodeRef(scene, node).c_str())) {
		// CollapsingHeader, unlike TreeNode, pushes nothing, so the headers here have no matching
		// pop.
		if (ImGui::CollapsingHeader("Flags")) {
			// A copy: ticking a box changes nothing in the scene. A node that is gone shows none, unwarned.
			const uint32_t flags = scene.IsValidNodeRef(node) ? scene.GetNodeFlags(node) : 0;
			bool disabled = flags & NF_Disabled, instantiated = flags & NF_Instantiated,
			     instance_disabled = flags & NF_InstanceDisabled;
			ImGui::Checkbox("NF_Disabled", &disabled);
			ImGui::Separator();
			ImGui::Checkbox("NF_Instantiated", &instantiated);
			ImGui::SameLine();
			ImGui::Checkbox("NF_InstanceDisabled", &instance_disabled);
		}

		if (const std::vector<gen_ref> kids = children.GetChildren(node); !kids.empty())
			if (ImGui::CollapsingHeader("Children"))
				for (const gen_ref &child : kids)
					DebugNode(scene, child, children);

		if (const gen_ref transform = scene.GetNodeTransformRef(node); scene.IsValidTransformRef(transform))
			if (ImGui::CollapsingHeader("Transform")) {
				TransformTRS trs = scene.GetTransformTRS(transform); // edits are not written back
				ImGui::InputFloat3("Pos", &trs.pos.x, "%.3f");
				ImGui::InputFloat3("Rot", &trs.rot.x, "%.3f");
				ImGui::InputFloat3("Scl", &trs.scl.x, "%.3f");
			}

		// Needs the same two tests as Node::HasInstance, as the entry may outlive its node.
		if (const gen_ref instance = scene.GetNodeInstanceRef(node);
		    scene.IsValidNodeRef(node) && scene.IsValidInstanceRef(instance))
			if (ImGui::CollapsingHeader("Instance") && ImGui::TreeNode(scene.GetInstancePath(instance).c_str())) {
				const SceneView view = scene.GetNodeInstanceSceneView(node);
				if (ImGui::TreeNode("Nodes")) {
					for (const gen_ref &ref : view.nodes)
						DebugNode(scene, ref, children);
					ImGui::TreePop();
				}
				if (ImGui::TreeNode("Animations")) {
					for (const gen_ref &ref : view.anims)
						DebugAnim(scene, ref);
					ImGui::TreePop();
				}
				if (ImGui::TreeNode("Scene animations")) {
					for (const gen_ref &ref : view.scene_anims)
						DebugSceneAnim(scene, ref);
					ImGui::TreePop();
				}
				ImGui::TreePop();
			}

		ImGui::TreePop();
	}
	// Outside the if, since PushID ran whether or not the tree is open.
	ImGui::PopID();
}

} // namespace

void DebugSceneExplorer(Scene &scene, const char *name, bool *open) {
	if (ImGui::Begin(name, open)) {
		if (ImGui::Button("Pause/Resume Clock")) {
			// The flag still holds the state being left: true means paused, so the scale goes to
			// 1. Resuming sets 1 whatever scale was in force before the pause.
			set_clock_scale(g_pause_clock ? 1.f : 0.f);
			g_pause_clock = !g_pause_clock;
		}
		ImGui::Separator();

		const NodesChildren children = scene.BuildNodesChildren();
		for (const Node &node : scene.GetNodes()) {
			const gen_ref transform = scene.GetNodeTransformRef(node.ref);
			// A node is a root when it has no live transform or its parent is not a live node, so
			// children of a destroyed parent move to the top level rather than vanish. The parent
			// is read from a live transform only.
			const bool root =
			    !scene.IsValidTransformRef(transform) || !scene.IsValidNodeRef(scene.GetTransformParent(transform));
			if (root)
				DebugNode(scene, node.ref, children);
		}
	}
	ImGui::End(); // also for a collapsed window
}

} // namespace qv
