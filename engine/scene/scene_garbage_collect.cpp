// Garbage collection: what no live node refers to leaves its pool, node-keyed entries of dead nodes go, and
// the content of views whose host lost its instance is destroyed, pass after pass until nothing is left.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"

namespace qv {

namespace {

// One bit per slot of the pool's slot table.
template <typename T> std::vector<bool> SlotMarks(const generational_vector_list<T> &pool) {
	return std::vector<bool>(pool.slot_count(), false);
}

template <typename T> void Mark(const generational_vector_list<T> &pool, std::vector<bool> &marks, gen_ref ref) {
	if (pool.is_valid(ref))
		marks[ref.idx] = true;
}

// Every used slot left unmarked, through destroy, counted. Freeing a slot leaves the walk from the next one
// as it was.
template <typename T, typename Destroy>
uint64_t SweepUnmarked(const generational_vector_list<T> &pool, const std::vector<bool> &marks, Destroy &&destroy) {
	uint64_t count = 0;
	for (uint32_t i = pool.first_used(); i != pool.invalid_index; i = pool.next_used(i))
		if (!marks[i]) {
			destroy(RefOfSlot(pool, i));
			++count;
		}
	return count;
}

} // namespace

uint64_t Scene::GarbageCollect() {
	uint64_t total = 0;
	while (const uint64_t removed = GarbageCollectPass())
		total += removed;
	return total;
}

uint64_t Scene::GarbageCollectPass() {
	uint64_t count = 0;

	// The direct components, through the nodes that refer to them.
	auto collect_component = [&](auto &pool, NodeComponentIdx idx, auto destroy) {
		std::vector<bool> marks = SlotMarks(pool);
		for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i))
			Mark(pool, marks, nodes[i].components[idx]);
		count += SweepUnmarked(pool, marks, [&](gen_ref ref) { (this->*destroy)(ref); });
	};
	collect_component(transforms, NCI_Transform, &Scene::DestroyTransform);
	collect_component(cameras, NCI_Camera, &Scene::DestroyCamera);
	collect_component(lights, NCI_Light, &Scene::DestroyLight);
	collect_component(objects, NCI_Object, &Scene::DestroyObject);
	collect_component(rigid_bodies, NCI_RigidBody, &Scene::DestroyRigidBody);

	{
		std::vector<bool> marks = SlotMarks(collisions);
		for (auto it = node_collisions.begin(); it != node_collisions.end();) {
			if (!nodes.is_valid(it->first)) {
				it = node_collisions.erase(it);
				continue;
			}
			for (gen_ref &ref : it->second) {
				if (collisions.is_valid(ref))
					marks[ref.idx] = true;
				else
					ref = InvalidComponentRef;
			}
			++it;
		}
		count += SweepUnmarked(collisions, marks, [&](gen_ref ref) { collisions.remove_ref(ref); });
	}

	{
		std::vector<bool> marks = SlotMarks(instances);
		for (auto it = node_instance.begin(); it != node_instance.end();) {
			if (!nodes.is_valid(it->first) || !instances.is_valid(it->second)) {
				it = node_instance.erase(it);
				continue;
			}
			marks[it->second.idx] = true;
			++it;
		}
		count += SweepUnmarked(instances, marks, [&](gen_ref ref) { instances.remove_ref(ref); });
	}

	// Counted, so that a pass that only removes a view's content does not end the collection with the
	// components of the removed nodes still in their pools.
	for (auto it = node_instance_view.begin(); it != node_instance_view.end();) {
		const auto host = node_instance.find(it->first);
		if (host != node_instance.end() && instances.is_valid(host->second)) {
			++it;
			continue;
		}
		const SceneView view = std::move(it->second);
		it = node_instance_view.erase(it);
		count += DestroyViewContent(view);
	}

	{
		std::vector<bool> marks = SlotMarks(scripts);
		for (const gen_ref ref : scene_scripts)
			Mark(scripts, marks, ref);
		for (auto it = node_scripts.begin(); it != node_scripts.end();) {
			if (!nodes.is_valid(it->first)) {
				it = node_scripts.erase(it);
				continue;
			}
			for (const gen_ref ref : it->second)
				Mark(scripts, marks, ref);
			++it;
		}
		count += SweepUnmarked(scripts, marks, [&](gen_ref ref) { scripts.remove_ref(ref); });
	}

	return count + GarbageCollectAnims();
}

// A clip is in use when a live scene animation names its slot, whatever the generation of the reference.
uint64_t Scene::GarbageCollectAnims() {
	std::vector<bool> marks = SlotMarks(anims);
	auto mark = [&](gen_ref ref) {
		if (ref != InvalidAnimRef && ref.idx < marks.size())
			marks[ref.idx] = true;
	};
	for (uint32_t i = scene_anims.first_used(); i != scene_anims.invalid_index; i = scene_anims.next_used(i)) {
		const SceneAnim &scene_anim = scene_anims[i];
		mark(scene_anim.anim);
		for (const NodeAnim &node_anim : scene_anim.node_anims)
			mark(node_anim.anim);
	}
	return SweepUnmarked(anims, marks, [&](gen_ref ref) { DestroyAnim(ref); });
}

uint64_t Scene::DestroyViewContent(const SceneView &view) {
	uint64_t count = 0;
	for (const gen_ref ref : view.nodes) {
		count += nodes.is_valid(ref);
		DestroyNode(ref);
	}
	for (const gen_ref ref : view.anims) {
		count += anims.is_valid(ref);
		DestroyAnim(ref);
	}
	for (const gen_ref ref : view.scene_anims) {
		count += scene_anims.is_valid(ref);
		DestroySceneAnim(ref);
	}
	return count;
}

} // namespace qv
