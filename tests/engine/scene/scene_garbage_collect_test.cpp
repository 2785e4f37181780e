/*
 * Checks what garbage collection removes from the scene's pools, what it spares and what number it
 * returns. CollectTest compares that number with the drop in the pools' total size. The table test
 * builds small cases by hand; the other tests set up a host with nested file content, destroy the
 * host or its instance, and expect the whole tree to go in one call. The last test steps through
 * the single passes, where content removed by one pass exposes more for the next.
 */
#include "scene_fixture.h"
#include "scene_test_loader.h"

#include <functional>

using namespace qv;
using qv_test::SceneFiles;
using qv_test::SceneTest;

namespace {

struct CollectTest : SceneTest {
	qv_test::SceneDescriptionReader description_reader;
	PipelineResources resources;
	PipelineInfo pipeline;

	// A host of the file, set up.
	Node SetUpHost(const std::string &path) {
		// The host gets no transform of its own, so it adds nothing to the transform counts below.
		const Node host = scene.CreateNode("host");
		scene.SetNodeInstance(host.ref, scene.CreateInstance(path).ref);
		EXPECT_TRUE(scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35, 1));
		return host;
	}
	// Collects, and checks that the count is what left the pools.
	uint64_t Collect() {
		const size_t before = SceneTestAccess::item_count(scene);
		// The size has to be read before the call; the returned number must equal the drop,
		// whatever kinds of record went.
		const uint64_t removed = scene.GarbageCollect();
		EXPECT_EQ(removed, before - SceneTestAccess::item_count(scene));
		return removed;
	}
};

// A file with components on its nodes, anims, a scene animation and a nested instance.
void ContentFiles() {
	// outer holds 2 nodes, 2 anims and 1 scene animation, and its node o1 hosts inner with 1 of
	// each. Together with their 3 transforms these are the numbers behind the sums below.
	SceneFiles::Get().texts["outer"] = json{{"nodes",
	                                         {{{"name", "o0"}, {"pos", {0, 0, 0}}},
	                                          {{"name", "o1"}, {"pos", {0, 0, 0}}, {"instance", "inner"}}}},
	                                        {"anims", 2},
	                                        {"scene_anims", {{{"name", "s"}, {"anim", 0}, {"node_anims", {{0, 1}}}}}}}
	                                       .dump();
	SceneFiles::Get().texts["inner"] =
	    json{{"nodes", {{{"name", "i0"}, {"pos", {0, 0, 0}}}}}, {"anims", 1}, {"scene_anims", {{{"anim", 0}}}}}.dump();
}

} // namespace

TEST_F(CollectTest, WhatGoesAndWhatStays) {
	const struct {
		const char *what;
		// Builds the case; the returned check runs after one GarbageCollect.
		std::function<std::function<void()>(Scene &)> build;
		uint64_t removed;
	} cases[] = {
	    {"a transform no node refers to, or a dead node only",
	     [](Scene &s) {
		     const gen_ref loose = s.CreateTransform().ref, dead_ones = s.CreateTransform().ref;
		     const gen_ref used = s.CreateTransform().ref;
		     const Node dead = s.CreateNode("dead"), live = s.CreateNode("live");
		     s.SetNodeTransform(dead.ref, dead_ones);
		     s.SetNodeTransform(live.ref, used);
		     // Destroying the node leaves its transform in the pool, now referred to by nothing
		     // alive; with the loose one that makes 2.
		     s.DestroyNode(dead.ref);
		     return [&s, loose, dead_ones, used] {
			     EXPECT_FALSE(s.IsValidTransformRef(loose));
			     EXPECT_FALSE(s.IsValidTransformRef(dead_ones));
			     EXPECT_TRUE(s.IsValidTransformRef(used));
		     };
	     },
	     2},
	    {"every direct component kind",
	     [](Scene &s) {
		     const Node live = s.CreateNode("live");
		     s.SetNodeCamera(live.ref, s.CreateCamera().ref);
		     s.SetNodeObject(live.ref, s.CreateObject().ref);
		     s.SetNodeLight(live.ref, s.CreateLight().ref);
		     s.SetNodeRigidBody(live.ref, s.CreateRigidBody().ref);
		     // The same four kinds again, attached to nothing: these are the 4 removed, while the
		     // set on the live node stays.
		     const gen_ref camera = s.CreateCamera().ref, object = s.CreateObject().ref;
		     const gen_ref light = s.CreateLight().ref, body = s.CreateRigidBody().ref;
		     return [&s, live, camera, object, light, body] {
			     EXPECT_FALSE(s.IsValidCameraRef(camera) || s.IsValidObjectRef(object) || s.IsValidLightRef(light) ||
			                  s.IsValidRigidBodyRef(body));
			     EXPECT_TRUE(s.IsValidCameraRef(s.GetNodeCameraRef(live.ref)));
			     EXPECT_TRUE(s.IsValidObjectRef(s.GetNodeObjectRef(live.ref)));
			     EXPECT_TRUE(s.IsValidLightRef(s.GetNodeLightRef(live.ref)));
			     EXPECT_TRUE(s.IsValidRigidBodyRef(s.GetNodeRigidBodyRef(live.ref)));
		     };
	     },
	     4},
	    {"collisions: a destroyed one listed on a live node reads as a hole, a dead node's list goes",
	     [](Scene &s) {
		     const Node live = s.CreateNode("live"), dead = s.CreateNode("dead");
		     const Collision kept = s.CreateCollision(), destroyed = s.CreateCollision(), orphan = s.CreateCollision();
		     s.SetNodeCollision(live.ref, 0, destroyed);
		     s.SetNodeCollision(live.ref, 1, kept);
		     s.SetNodeCollision(dead.ref, 0, orphan);
		     // DestroyCollision takes the record out at once, so only the orphan is left for the
		     // collector to count.
		     s.DestroyCollision(destroyed.ref);
		     s.DestroyNode(dead.ref);
		     return [&s, live, kept, orphan] {
			     // The list keeps its length, so kept stays at index 1 instead of sliding into the
			     // hole.
			     EXPECT_EQ(s.GetNodeCollisionCount(live.ref), 2u);
			     EXPECT_EQ(s.GetNodeCollisionRef(live.ref, 0), InvalidComponentRef);
			     EXPECT_EQ(s.GetNodeCollisionRef(live.ref, 1), kept.ref);
			     EXPECT_TRUE(kept.IsValid());
			     EXPECT_FALSE(orphan.IsValid());
		     };
	     },
	     1},
	    {"scripts: a stale one in a node list stays listed, the scene's list keeps its own",
	     [](Scene &s) {
		     const Node live = s.CreateNode("live"), dead = s.CreateNode("dead");
		     const Script stale = s.CreateScript("stale"), scene_level = s.CreateScript("scene");
		     const Script on_dead = s.CreateScript("dead"), loose = s.CreateScript("loose"), used = s.CreateScript();
		     s.SetNodeScript(live.ref, 0, stale);
		     s.SetNodeScript(live.ref, 1, used);
		     s.SetNodeScript(dead.ref, 0, on_dead);
		     s.SetScript(0, scene_level);
		     s.DestroyScript(stale.ref);
		     s.DestroyNode(dead.ref);
		     return [&s, live, stale, scene_level, on_dead, loose, used, dead] {
			     // Unlike a collision, a stale script is returned as it was stored; callers have
			     // to test it for validity.
			     EXPECT_EQ(s.GetNodeScriptRef(live.ref, 0), stale.ref);
			     EXPECT_TRUE(used.IsValid() && scene_level.IsValid());
			     EXPECT_FALSE(on_dead.IsValid() || loose.IsValid());
			     EXPECT_FALSE(SceneTestAccess::node_scripts(s).contains(dead.ref));
		     };
	     },
	     2},
	    {"anims: used ones by slot whatever the generation, unused ones go",
	     [](Scene &s) {
		     const gen_ref used = s.AddAnim({}), by_slot = s.AddAnim({}), unused = s.AddAnim({});
		     SceneAnim scene_anim;
		     scene_anim.anim = used;
		     // Same slot as by_slot but a generation 7 higher, so a full reference comparison
		     // would miss it and the anim would be collected.
		     scene_anim.node_anims.push_back({InvalidNodeRef, gen_ref{by_slot.idx, by_slot.gen + 7}});
		     s.AddSceneAnim(scene_anim);
		     SceneAnim dead_anim;
		     dead_anim.anim = unused;
		     // The scene animation is gone before the collection, which leaves unused without a
		     // user and puts only the anim in the count.
		     s.DestroySceneAnim(s.AddSceneAnim(dead_anim));
		     return [&s, used, by_slot, unused] {
			     EXPECT_TRUE(s.IsValidAnimRef(used) && s.IsValidAnimRef(by_slot));
			     EXPECT_FALSE(s.IsValidAnimRef(unused));
		     };
	     },
	     1},
	    {"instances: of a dead node, or of none",
	     [](Scene &s) {
		     const Node dead = s.CreateNode("dead"), live = s.CreateNode("live");
		     const Instance of_dead = s.CreateInstance(), loose = s.CreateInstance(), used = s.CreateInstance();
		     s.SetNodeInstance(dead.ref, of_dead.ref);
		     s.SetNodeInstance(live.ref, used.ref);
		     s.DestroyNode(dead.ref);
		     return [&s, dead, live, of_dead, loose, used] {
			     EXPECT_FALSE(of_dead.IsValid() || loose.IsValid());
			     // The dead node's host entry must go as well, since this lookup does not test the
			     // node reference.
			     EXPECT_EQ(s.GetNodeInstanceRef(dead.ref), InvalidComponentRef);
			     EXPECT_EQ(s.GetNodeInstanceRef(live.ref), used.ref);
		     };
	     },
	     2},
	    {"nothing to collect", [](Scene &s) {
		     const Node node = s.CreateNode("n");
		     s.SetNodeTransform(node.ref, s.CreateTransform().ref);
		     return [] {};
	     },
	     0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// Starting from an empty scene keeps the expected counts independent of the earlier cases.
		scene.Clear();
		const std::function<void()> check = c.build(scene);
		EXPECT_EQ(Collect(), c.removed);
		check();
		// One call has to finish the job: anything it left behind would show here.
		EXPECT_EQ(scene.GarbageCollect(), 0u);
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(CollectTest, DestroyedHostLosesEverythingInOneCall) {
	ContentFiles();
	const Node host = SetUpHost("outer");
	const Node keep = scene.CreateNode("keep");
	scene.SetNodeTransform(keep.ref, scene.CreateTransform().ref);
	// The node keep and its transform.
	const size_t kept_items = 2;
	scene.DestroyNode(host.ref);

	// Both instances, the three content nodes and their transforms, 2 + 1 anims and both scene animations.
	EXPECT_EQ(Collect(), 2u + 3 + 3 + 3 + 2);
	EXPECT_EQ(SceneTestAccess::item_count(scene), kept_items);
	EXPECT_TRUE(SceneTestAccess::views(scene).empty());
	EXPECT_EQ(scene.GarbageCollect(), 0u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(CollectTest, DestroyedInstanceLeavesNothingForASecondCall) {
	ContentFiles();
	const Node host = SetUpHost("outer");
	// The record itself goes here, not in the collection: hence 1 instance below, the nested one,
	// where a destroyed host gives 2.
	scene.DestroyInstance(scene.GetNodeInstanceRef(host.ref));
	// Everything but the host.
	EXPECT_EQ(Collect(), 1u + 3 + 3 + 3 + 2);
	EXPECT_EQ(SceneTestAccess::item_count(scene), 1u);
	EXPECT_EQ(scene.GarbageCollect(), 0u);
}

TEST_F(CollectTest, PassesAndTheirSum) {
	ContentFiles();
	const Node host = SetUpHost("outer");
	scene.CreateTransform();
	scene.DestroyNode(host.ref);
	// Pass by pass: the loose transform, the host's instance and the outer content (two nodes, two anims, a
	// scene animation); then the outer nodes' transforms, the nested instance and its content (a node, an
	// anim, a scene animation); then the nested node's transform.
	std::vector<uint64_t> passes;
	// A pass that removes nothing returns 0 and ends the loop. The expected passes remove 7, 6 and
	// 1, which is the 13 of a destroyed host plus the loose transform.
	while (const uint64_t n = scene.GarbageCollectPass())
		passes.push_back(n);
	EXPECT_EQ(passes, (std::vector<uint64_t>{1 + 1 + 2 + 2 + 1, 2 + 1 + 3, 1}));

	// A view's content counts as it goes.
	const SceneView view{{scene.CreateNode("a").ref, InvalidNodeRef}, {scene.AddAnim({})}, {}};
	// The node and the anim make 2; the invalid reference counts for nothing.
	EXPECT_EQ(scene.DestroyViewContent(view), 2u);
	// The view is left as it was, so its references are now stale and the second call removes 0.
	EXPECT_EQ(view.nodes.size(), 2u);
	EXPECT_EQ(scene.DestroyViewContent(view), 0u);
}
