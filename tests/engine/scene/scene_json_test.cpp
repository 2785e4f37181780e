// The JSON scene document: what the writer puts in it, what the reader takes from it under which flags, the
// library's exceptions as the failure road, and the text and MessagePack entry points.
#include "scene_fixture.h"
#include "scene_json_fixture.h"
#include "scene_test_loader.h"

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load.h"
#include "engine/scene/scene_load_json.h"
#include "foundation/assets.h"
#include "support/json_exception.h"
#include "support/no_files.h"
#include "support/process.h"

#include <filesystem>
#include <functional>
#include <regex>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;
using qv_test::kNoFiles;
using qv_test::JsonExceptionId;

namespace {

// Counts the entries of /proc/self/fd, so it needs a system with that directory. The iterator
// holds a descriptor of its own while it counts, and that one is in the total too. The number is
// therefore good for comparing two calls, not as an exact figure.
size_t OpenDescriptors() {
	return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
	                            std::filesystem::directory_iterator()));
}

// The scene, the resources and the context live as long as one test, so repeated Load calls add to
// the same scene and append to the same ctx. A test that needs a clean target makes its own Scene
// and LoadSceneContext.
struct SceneJsonTest : SceneTest {
	PipelineResources resources;
	PipelineInfo pipeline;
	LoadSceneContext ctx;

	// The default provider is kNoFiles, so a test that expects files to be opened must pass its
	// own. Exceptions of the JSON library are not caught here; they reach the caller, which is
	// what JsonExceptionId relies on.
	bool Load(const json &document, uint32_t flags = LSSF_All, const ReadProvider &provider = kNoFiles) {
		return scene.Load_json(document, "doc", g_data_reader, provider, resources, pipeline, ctx, flags);
	}
	// Starts from a null document, so a save that writes no section returns null and not an empty
	// object. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
	// value.
	json Save(uint32_t flags = LSSF_All, const std::vector<gen_ref> *nodes = nullptr) {
		json document;
		EXPECT_TRUE(scene.Save_json(document, resources, flags, nodes));
		return document;
	}
	// The lines logged since the last call at that level.
	std::vector<std::string> Take(int level) {
		std::vector<std::string> out;
		for (const qv_test::LogLine &line : lines)
			if (line.level == level)
				out.push_back(line.msg);
		// Clears lines of all levels, not just those returned. Taking the warnings thus throws
		// away debug lines logged before the call, and a second Take at another level finds
		// nothing.
		lines.clear();
		return out;
	}
	// The node holds its own new transform. Slots are handed out in creation order here, which the
	// tests on record order build on.
	Node NodeWithTransform(const char *name) {
		const Node node = scene.CreateNode(name);
		scene.SetNodeTransform(node.ref, scene.CreateTransform().ref);
		return node;
	}
};

TEST_F(SceneJsonTest, DocumentsOfFewSections) {
	// With no section flag the writer does not touch the document, which stays null.
	EXPECT_EQ(Save(0), json());
	// Nodes and key values leave a null member when the scene has none, while the flags of line
	// three add no member at all when empty. Readers must accept a null section for this reason.
	EXPECT_EQ(Save(LSSF_Nodes), json::parse(R"({"nodes": null})"));
	EXPECT_EQ(Save(LSSF_KeyValues), json::parse(R"({"key_values": null})"));
	EXPECT_EQ(Save(LSSF_Anims | LSSF_Physics | LSSF_Scripts), json());
	scene.SetValue("b", "2");
	scene.SetValue("a", "1");
	EXPECT_EQ(Save(LSSF_KeyValues), json::parse(R"({"key_values": {"a": "1", "b": "2"}})"));

	// A given document object is extended; the writer leaves the scene alone.
	json document = {{"mine", 1}};
	scene.Save_json(document, resources, LSSF_Nodes);
	EXPECT_EQ(document, json::parse(R"({"mine": 1, "nodes": null})"));
}

TEST_F(SceneJsonTest, NodesNameTheirRecordsByPositionAndSharedRecordsAreWrittenOnce) {
	const Node first = NodeWithTransform("first");
	scene.SetNodeObject(first.ref, scene.CreateObject().ref);
	scene.SetNodeCollision(first.ref, 0, scene.CreateSphereCollision(0.5f, 1.f));
	// An empty Collision takes up slot 1. It has to survive as an entry with the absent index, or
	// the slots after it would be renumbered on loading.
	scene.SetNodeCollision(first.ref, 1, Collision{});
	const Node twin = scene.CreateNode("twin");
	// Both nodes now refer to one transform, so the document must hold one transform record that
	// both name as position 0.
	scene.SetNodeTransform(twin.ref, scene.GetNodeTransformRef(first.ref));
	scene.DisableNode(twin.ref);

	const json document = Save(LSSF_Nodes);
	EXPECT_EQ(document["transforms"].size(), 1u);
	EXPECT_EQ(document["objects"].size(), 1u);
	EXPECT_FALSE(document.contains("cameras"));
	// The five components are positions in the record lists, in the order transform, camera,
	// object, light, rigid body. 4294967295, the largest 32-bit unsigned value, stands for an
	// absent one: here the node has transform 0 and object 0 and nothing else.
	EXPECT_EQ(document["nodes"][0], json::parse(R"({"idx": 0, "name": "first", "disabled": false,
	    "components": [0, 4294967295, 0, 4294967295, 4294967295],
	    "collisions": [{"idx": 0}, {"idx": 4294967295}]})"));
	// A node without collisions has no "collisions" member, and its transform position 0 is the
	// same as that of the first node.
	EXPECT_EQ(document["nodes"][1], json::parse(R"({"idx": 1, "name": "twin", "disabled": true,
	    "components": [0, 4294967295, 4294967295, 4294967295, 4294967295]})"));

	Scene copy;
	LoadSceneContext copy_ctx;
	ASSERT_TRUE(copy.Load_json(document, "doc", g_data_reader, kNoFiles, resources, pipeline, copy_ctx, LSSF_All));
	// The nodes in the view follow the order of the document, so index 0 is "first" and index 1 is
	// "twin".
	const gen_ref read = copy_ctx.view.nodes[0];
	ASSERT_EQ(copy.GetNodeCollisionCount(read), 2u);
	EXPECT_TRUE(copy.IsValidCollisionRef(copy.GetNodeCollisionRef(read, 0)));
	EXPECT_EQ(copy.GetNodeCollisionRef(read, 1), InvalidComponentRef);
	// Sharing is restored: both nodes get the same transform reference, not two equal copies.
	EXPECT_EQ(copy.GetNodeTransformRef(copy_ctx.view.nodes[1]), copy.GetNodeTransformRef(read));
	EXPECT_FALSE(IsEnabledNodeFlags(copy.GetNodeFlags(copy_ctx.view.nodes[1])));
}

TEST_F(SceneJsonTest, RecordsGoInReferenceOrderAndInstantiatedNodesStayOut) {
	// Slot 0 is reused with generation 1: its record follows the one in slot 1, generation 0.
	const Node a = NodeWithTransform("a");
	const Node b = NodeWithTransform("b");
	scene.DestroyTransform(scene.GetNodeTransformRef(a.ref));
	scene.SetNodeTransform(a.ref, scene.CreateTransform(Vec3(5.f, 0.f, 0.f), Vec3::Zero, Vec3::One).ref);
	// Guards the setup. If the freed slot 0 were not reused with a raised generation, the order
	// checks below would prove nothing.
	ASSERT_EQ(SlotGen(scene.GetNodeTransformRef(a.ref)), std::make_pair(0u, 1u));

	// An instantiated node is left out; its child's transform keeps the parent's saved index.
	const Node made = NodeWithTransform("made");
	scene.SetNodeFlags(made.ref, scene.GetNodeFlags(made.ref) | NF_Instantiated);
	scene.SetTransformParent(scene.GetNodeTransformRef(b.ref), made.ref);

	// The order goes by generation before slot: b's transform (slot 1, generation 0) is record 0
	// and a's (slot 0, generation 1) is record 1. The transform of the instantiated node, slot 2,
	// generation 0, would fall between them if it were written, so finding a's at position 1 also
	// shows that it is left out.
	const json document = Save(LSSF_Nodes);
	ASSERT_EQ(document["nodes"].size(), 2u);
	EXPECT_EQ(document["nodes"][0]["components"][0], 1);
	EXPECT_EQ(document["nodes"][1]["components"][0], 0);
	EXPECT_EQ(document["transforms"][0]["parent"], made.ref.idx);
	EXPECT_EQ(document["transforms"][1]["pos"][0], 5.0);

	// A given list keeps its order; dead references in it are skipped.
	const std::vector<gen_ref> list = {b.ref, gen_ref{40, 0}, a.ref};
	const json listed = Save(LSSF_Nodes, &list);
	ASSERT_EQ(listed["nodes"].size(), 2u);
	EXPECT_EQ(listed["nodes"][0]["name"], "b");

	LoadSceneContext copy_ctx;
	Scene copy;
	copy.Load_json(document, "doc", g_data_reader, kNoFiles, resources, pipeline, copy_ctx, LSSF_All);
	// The document still names the parent's index, but no node object carries it, so the loaded
	// transform ends up with no parent. node_refs maps saved indices to the new references, hence
	// the lookup by b's old index.
	EXPECT_EQ(copy.GetTransformParent(copy.GetNodeTransformRef(copy_ctx.node_refs.at(b.ref.idx))), InvalidNodeRef);
}

TEST_F(SceneJsonTest, EmptyDocumentsAreRefusedAndOtherValuesRead) {
	// These are the three values the library itself calls empty. The refusal comes before the
	// scene or the context is touched, as the checks after the loop show.
	for (const char *text : {"null", "[]", "{}"}) {
		EXPECT_FALSE(Load(json::parse(text))) << text;
		EXPECT_EQ(Take(LL_Warning), Warnings{"Cannot load scene 'doc', empty JSON"});
	}
	EXPECT_EQ(SceneTestAccess::item_count(scene), 0u);
	EXPECT_TRUE(ctx.view.nodes.empty());
	EXPECT_TRUE(ctx.node_refs.empty());

	// Strings, numbers and unknown members are not empty to the library. They hold no section the
	// reader knows, so the load succeeds and adds nothing.
	for (const char *text : {"\"scene\"", "3", "[1]", "{\"other\": 1}"}) {
		EXPECT_TRUE(Load(json::parse(text))) << text;
		const std::vector<std::string> debug = Take(LL_Debug);
		ASSERT_EQ(debug.size(), 1u) << text;
		// The time taken differs from run to run, so the line is matched by pattern and not
		// compared as text.
		EXPECT_TRUE(std::regex_match(debug[0], std::regex("Load scene 'doc' took [0-9]+ ms"))) << debug[0];
	}
	EXPECT_EQ(SceneTestAccess::item_count(scene), 0u);
}

TEST_F(SceneJsonTest, SectionsFollowTheirFlagsAndComponentsAreAlwaysRead) {
	const json document = qv_test::EveryKindScene();
	// The environment column also stands for the canvas and the scene scripts, which are read
	// under the same flag. The first row has no section flag at all.
	const struct {
		uint32_t flags;
		bool environment, anims, key_values;
	} cases[] = {
	    {0, false, false, false},
	    {LSSF_Scene, true, false, false},
	    {LSSF_Anims, false, true, false},
	    {LSSF_KeyValues, false, false, true},
	};
	for (const auto &c : cases) {
		Scene s;
		LoadSceneContext context;
		ASSERT_TRUE(s.Load_json(document, "doc", g_data_reader, kNoFiles, resources, pipeline, context,
		                        c.flags | LSSF_DoNotLoadResources));
		// The document's four nodes and three transforms arrive in all rows, even with flags 0:
		// the section flags do not hold back nodes or components.
		EXPECT_EQ(context.view.nodes.size(), 4u) << c.flags;
		EXPECT_EQ(SceneTestAccess::transforms(s).size(), 3u);
		EXPECT_EQ(s.environment.fog_far == 100.f, c.environment) << c.flags;
		// The document sets clear_z to false and a new scene has it true, so the value shows
		// whether the canvas was read.
		EXPECT_EQ(s.canvas.clear_z, !c.environment) << c.flags;
		EXPECT_EQ(s.GetScriptCount(), c.environment ? 2u : 0u) << c.flags;
		EXPECT_EQ(context.view.anims.size(), c.anims ? 2u : 0u) << c.flags;
		EXPECT_EQ(context.view.scene_anims.size(), c.anims ? 2u : 0u) << c.flags;
		EXPECT_EQ(s.HasKey("author"), c.key_values) << c.flags;
	}
}

TEST_F(SceneJsonTest, EveryKindRoundTripsThroughTheScene) {
	const json document = qv_test::EveryKindScene();
	ASSERT_TRUE(Load(document, LSSF_All | LSSF_DoNotLoadResources));
	// Equality of the whole document is a strict check: a field that the reader drops, or the
	// writer omits or changes, makes it fail. It also demands that the fixture document be in the
	// form the writer produces, so a new field has to be added there too.
	EXPECT_EQ(Save(LSSF_All), document);

	// What the reader made of it, where the document alone does not show it.
	const gen_ref root = ctx.view.nodes[0], lamp = ctx.view.nodes[2], twin = ctx.view.nodes[3];
	EXPECT_EQ(scene.GetTransformRot(scene.GetNodeTransformRef(root)).y, Pi / 2.f);
	EXPECT_EQ(scene.GetTransformParent(scene.GetNodeTransformRef(ctx.view.nodes[1])), root);
	EXPECT_FALSE(IsEnabledNodeFlags(scene.GetNodeFlags(lamp)));
	EXPECT_EQ(scene.GetCurrentCamera().ref, ctx.view.nodes[1]);
	EXPECT_EQ(scene.GetObjectBone(scene.GetNodeObjectRef(root), 0), root);
	EXPECT_EQ(scene.GetInstancePath(scene.GetNodeInstanceRef(twin)), "scenes/rock.scn");
	EXPECT_EQ(resources.textures.GetName(scene.environment.probe.irradiance_map), "env/irradiance.dds");
	EXPECT_EQ(GetTranslation(scene.GetNodeWorldMatrix(root)).z, 3.f); // matrices computed
	EXPECT_EQ(ctx.view.anims.size(), 2u);
	const SceneAnim *open = SceneTestAccess::scene_anims(scene).get(ctx.view.scene_anims[0]);
	ASSERT_NE(open, nullptr);
	EXPECT_EQ(open->anim, ctx.view.anims[0]);
	// The saved indices of the clip and the node have been turned into references of this scene,
	// which is why they are compared with the context's views.
	ASSERT_EQ(open->node_anims.size(), 1u);
	EXPECT_EQ(open->node_anims[0].node, lamp);
	EXPECT_EQ(open->node_anims[0].anim, ctx.view.anims[1]);
	EXPECT_EQ(SceneTestAccess::scene_anims(scene).get(ctx.view.scene_anims[1])->anim, InvalidAnimRef);

	// A second load adds a second copy and appends to the context.
	ASSERT_TRUE(Load(document, LSSF_All | LSSF_DoNotLoadResources));
	EXPECT_EQ(ctx.view.nodes.size(), 8u);
	// The second load meets the same saved indices again, and the newer node wins: index 0 now
	// leads to the fifth node of the view, the first of the second copy. The view keeps both sets,
	// the map just the latest.
	EXPECT_EQ(ctx.node_refs.at(0), ctx.view.nodes[4]);
	EXPECT_EQ(scene.GetAllNodeCount(), 8u);
}

TEST_F(SceneJsonTest, TheCurrentCameraIsKeptOnlyWhenLiveUnderTheKeepingBits) {
	// The saved index 7 differs from the node's position 0 on purpose, so a reader that took the
	// camera for a position would fail. Null components read as absent.
	const json document = json::parse(R"({"nodes": [{"idx": 7, "name": "cam", "components": [null, null, null, null, null]}],
	    "environment": {"current_camera": 7, "ambient": [0, 0, 0, 0], "fog_near": 0, "fog_far": 0, "fog_color": [0, 0, 0, 0]}})");
	const Node live = scene.CreateNode("live");
	// Either of the flags in the first two rows is enough to keep a live camera. Without them the
	// document's camera takes over, and in the last row there is no valid camera to keep, so the
	// document's is used in spite of the flag.
	const struct {
		gen_ref before;
		uint32_t flags;
		bool keeps;
	} cases[] = {
	    {live.ref, LSSF_Scene | LSSF_QueueModelLoads, true},
	    {live.ref, LSSF_Scene | LSSF_FreezeMatrixToTransformOnSave, true},
	    {live.ref, LSSF_Scene, false},
	    {InvalidNodeRef, LSSF_Scene | LSSF_DoNotChangeCurrentCameraIfValid, false},
	};
	for (const auto &c : cases) {
		scene.SetCurrentCamera(Node{scene.GetSceneRefCell(), c.before});
		ASSERT_TRUE(Load(document, c.flags));
		// Each load appends another "cam" node to the shared context, so the one just read is the
		// last in the view.
		EXPECT_EQ(scene.GetCurrentCamera().ref, c.keeps ? c.before : ctx.view.nodes.back()) << c.flags;
	}

	// Null names no camera; an index no node object carries maps to no node in the context.
	json unknown = document;
	unknown["environment"]["current_camera"] = nullptr;
	ASSERT_TRUE(Load(unknown, LSSF_Scene));
	EXPECT_EQ(scene.GetCurrentCamera().ref, InvalidNodeRef);
	unknown["environment"]["current_camera"] = 99;
	// Puts a live camera back first, so that the invalid reference below must come from this load
	// and not be left over from the null case above.
	scene.SetCurrentCamera(live);
	ASSERT_TRUE(Load(unknown, LSSF_Scene));
	EXPECT_EQ(scene.GetCurrentCamera().ref, InvalidNodeRef);
	EXPECT_EQ(ctx.node_refs.at(99), InvalidNodeRef);
}

TEST_F(SceneJsonTest, TheProbeIsResetOrReadMemberByMember) {
	json document = json::parse(R"({"environment": {"ambient": [255, 0, 0, 255], "fog_near": 1, "fog_far": 2,
	    "fog_color": [0, 0, 0, 0], "irradiance_map": "irr.png"}})");
	// Gives the probe values that differ from the defaults. The document has no "probe" member, so
	// the load has to wipe all of them; the irradiance map is the exception, since the environment
	// itself names one.
	scene.environment.probe.type = PT_Cube;
	scene.environment.probe.parallax = 9;
	scene.environment.probe.trs.scl = Vec3(3.f, 3.f, 3.f);
	scene.environment.probe.radiance_map = resources.textures.Add("old.png", {});
	ASSERT_TRUE(Load(document, LSSF_Scene | LSSF_DoNotLoadResources));
	// A reference into the scene, not a copy: the checks further down see what the later loads put
	// there.
	const Probe &probe = scene.environment.probe;
	EXPECT_EQ(resources.textures.GetName(probe.irradiance_map), "irr.png");
	EXPECT_EQ(probe.radiance_map, InvalidTextureRef);
	EXPECT_EQ(probe.type, PT_Sphere);
	EXPECT_EQ(probe.parallax, 0);
	EXPECT_EQ(probe.trs.scl.x, 1.f);
	// Colours are stored as 0 to 255 in the document and 0 to 1 in the scene, so 255 reads as 1.
	EXPECT_EQ(scene.environment.ambient.r, 1.f);

	// A present probe: an empty map name keeps the scene's map; the parallax is quantised.
	scene.environment.probe.radiance_map = resources.textures.Add("old.png", {});
	document["environment"]["probe"] = json::parse(R"({"irradiance_map": "new.png", "radiance_map": "", "type": "cube",
	    "parallax": 0.5, "pos": [1, 2, 3], "rot": [0, 1, 0], "scl": [2, 2, 2]})");
	// The parallax is held as a whole number from 0 to 255. 0.5 times 255 is 127.5, which rounds
	// up to 128; -1 is clamped to 0 and 7 to 255.
	for (const auto &[parallax, stored] : {std::pair{0.5, 128}, {-1.0, 0}, {7.0, 255}, {0.0, 0}}) {
		document["environment"]["probe"]["parallax"] = parallax;
		ASSERT_TRUE(Load(document, LSSF_Scene | LSSF_DoNotLoadResources));
		EXPECT_EQ(probe.parallax, stored) << parallax;
	}
	EXPECT_EQ(resources.textures.GetName(probe.irradiance_map), "new.png");
	EXPECT_EQ(resources.textures.GetName(probe.radiance_map), "old.png");
	EXPECT_EQ(probe.type, PT_Cube);
	EXPECT_EQ(probe.trs.rot.y, 1.f); // radians, unchanged
	// Writing divides by 255, so 128 becomes 0.5019608. A document with 0.5 therefore does not
	// come back with exactly 0.5 after a load and a save.
	scene.environment.probe.parallax = 128;
	EXPECT_EQ(Save(LSSF_Scene)["environment"]["probe"]["parallax"].get<float>(), 0.5019608f);
	EXPECT_FALSE(Save(LSSF_Scene)["environment"].contains("current_camera")); // only with LSSF_Nodes
}

TEST_F(SceneJsonTest, AnimationsResolveThroughTheirSavedIndices) {
	// The saved indices (node 5, clips 30 and 31) match neither positions nor slots, so references
	// resolve just through the index maps. Node 6 and clip 99 do not exist, and 4294967295 is the
	// absent index.
	const json document = json::parse(R"({
	    "nodes": [{"idx": 5, "name": "n", "components": [null, null, null, null, null]}],
	    "anims": [{"idx": 30, "anim": {"t_start": 1.9, "t_end": 1e300}}, {"idx": 31, "anim": {"t_start": 0, "t_end": 1,
	              "quat": [{"target": "r"}]}}],
	    "scene_anims": [{"name": "a", "t_start": 0, "t_end": 10, "frame_duration": 2, "anim": 4294967295,
	                     "node_anims": [{"node": 5, "anim": 31}, {"node": 6, "anim": 31}, {"node": 5, "anim": 99}]},
	                    {"name": "b", "t_start": 0, "t_end": 10, "frame_duration": 2, "anim": 30},
	                    {"name": "c", "t_start": 0, "t_end": 10, "frame_duration": 2, "anim": 99}]})");
	ASSERT_TRUE(Load(document));
	ASSERT_EQ(ctx.view.anims.size(), 2u);
	const Anim *first = SceneTestAccess::anims(scene).get(ctx.view.anims[0]);
	// Times become 64-bit integers: the fraction of 1.9 is cut off, giving 1, and 1e300, far
	// beyond the range, is held at the largest value.
	EXPECT_EQ(first->t_start, 1);
	EXPECT_EQ(first->t_end, INT64_MAX);
	EXPECT_EQ(first->flags, 0);
	EXPECT_EQ(SceneTestAccess::anims(scene).get(ctx.view.anims[1])->flags, 1); // quaternion tracks, no "flags"
	ASSERT_EQ(ctx.view.scene_anims.size(), 3u);
	const auto &scene_anims = SceneTestAccess::scene_anims(scene);
	const SceneAnim *a = scene_anims.get(ctx.view.scene_anims[0]);
	EXPECT_EQ(a->anim, InvalidAnimRef);
	// Of three elements, (5, 31) resolves, (6, 31) names no node and (5, 99) names no clip. One is
	// left, and the load goes on without error.
	ASSERT_EQ(a->node_anims.size(), 1u); // the elements naming no node or no clip are dropped
	EXPECT_EQ(a->node_anims[0].node, ctx.view.nodes[0]);
	EXPECT_EQ(a->frame_duration, 2);
	EXPECT_EQ(scene_anims.get(ctx.view.scene_anims[1])->anim, ctx.view.anims[0]);
	// A scene animation whose own clip is unknown is kept with no clip, unlike a node element,
	// which is dropped.
	EXPECT_EQ(scene_anims.get(ctx.view.scene_anims[2])->anim, InvalidAnimRef);

	// Clips and scene animations an instance made are not written.
	SceneTestAccess::anims(scene).get(ctx.view.anims[0])->flags |= Anim::InstanceOwned;
	SceneTestAccess::scene_anims(scene).get(ctx.view.scene_anims[0])->flags |= SceneAnim::InstanceOwned;
	const json saved = Save(LSSF_Anims);
	ASSERT_EQ(saved["anims"].size(), 1u);
	EXPECT_EQ(saved["anims"][0]["idx"], ctx.view.anims[1].idx);
	// The source had no "flags" member. The bit set while reading the quaternion track is now
	// written out by name.
	EXPECT_EQ(saved["anims"][0]["anim"], json::parse(R"({"t_start": 0, "t_end": 1, "quat": [{"target": "r"}],
	                                                      "flags": ["UseQuaternionForRotation"]})"));
	ASSERT_EQ(saved["scene_anims"].size(), 2u);
	EXPECT_EQ(saved["scene_anims"][0]["node_anims"], json());
	// Animation "b" still writes the index of its clip, though that clip was left out of "anims".
	// The index is the clip's slot in this scene, not the 30 it was loaded from.
	EXPECT_EQ(saved["scene_anims"][0]["anim"], ctx.view.anims[0].idx);
}

TEST_F(SceneJsonTest, KeyValuesReplaceAndAnArrayIsKeyedByIndex) {
	scene.SetValue("0", "old");
	// The library iterates an array with its indices as keys, so the values land under "0" and
	// "1", and the older value of "0" is replaced.
	ASSERT_TRUE(Load(json::parse(R"({"key_values": ["a", "b"]})")));
	EXPECT_EQ(scene.GetValue("0"), "a");
	EXPECT_EQ(scene.GetValue("1"), "b");
	ASSERT_TRUE(Load(json::parse(R"({"key_values": {"x": "y"}})"), LSSF_All & ~LSSF_KeyValues));
	EXPECT_FALSE(scene.HasKey("x"));
}

TEST_F(SceneJsonTest, PositionsAndIndicesOutsideTheDocumentReadAsAbsent) {
	// There is one transform, one object and one script, and no collisions, cameras, lights or
	// instances. Positions in "components", "collisions" and "scripts" count records, whereas
	// "parent" and "bones" hold saved node indices.
	const json document = json::parse(R"({
	    "transforms": [{"pos": [0, 0, 0], "rot": [0, 0, 0], "scl": [1, 1, 1], "parent": 44}],
	    "objects": [{"name": "", "bones": [44, 0]}],
	    "scripts": [{"path": "s"}],
	    "nodes": [{"idx": 0, "name": "a", "components": [1, 0, 0, 5, 4294967294], "collisions": [{"idx": 0}, {"idx": null}],
	               "scripts": [{"idx": 1}, {"idx": 0}], "instance": 0},
	              {"idx": 1, "name": "b", "components": [0, -1, 1e300, true, false], "instance": null}]})");
	ASSERT_TRUE(Load(document));
	const gen_ref a = ctx.view.nodes[0], b = ctx.view.nodes[1];
	EXPECT_EQ(scene.GetNodeTransformRef(a), InvalidComponentRef);
	EXPECT_TRUE(scene.IsValidObjectRef(scene.GetNodeObjectRef(a)));
	EXPECT_EQ(scene.GetNodeLightRef(a), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeRigidBodyRef(a), InvalidComponentRef);
	// Both slots stay, though neither names a collision. Dropping them would move later slots
	// forward. Scripts behave alike: slot 0 is empty as position 1 is past the single script, and
	// slot 1 is valid.
	ASSERT_EQ(scene.GetNodeCollisionCount(a), 2u);
	EXPECT_EQ(scene.GetNodeCollisionRef(a, 0), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeCollisionRef(a, 1), InvalidComponentRef);
	ASSERT_EQ(scene.GetNodeScriptCount(a), 2u);
	EXPECT_EQ(scene.GetNodeScriptRef(a, 0), InvalidComponentRef);
	EXPECT_TRUE(scene.IsValidScriptRef(scene.GetNodeScriptRef(a, 1)));
	EXPECT_EQ(scene.GetNodeInstanceRef(a), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeInstanceRef(b), InvalidComponentRef);
	// b: transform 0; -1 wraps to the absent index, 1e300 saturates to it, true is position 1 (none).
	const gen_ref transform = scene.GetNodeTransformRef(b);
	EXPECT_TRUE(scene.IsValidTransformRef(transform));
	EXPECT_EQ(scene.GetNodeCameraRef(b), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeObjectRef(b), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeLightRef(b), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeRigidBodyRef(b), InvalidComponentRef);
	EXPECT_EQ(scene.GetTransformParent(transform), InvalidNodeRef);
	const gen_ref object = scene.GetNodeObjectRef(a);
	EXPECT_EQ(scene.GetObjectBone(object, 0), InvalidNodeRef);
	// Bone entry 0 of the document is the saved index of node a, so it resolves, while 44 next to
	// it does not. The unresolved bone keeps its place and the good one stays at index 1.
	EXPECT_EQ(scene.GetObjectBone(object, 1), a);
}

TEST_F(SceneJsonTest, InstancesAreSetUpOneLevelDeeperWithTheirOwnSections) {
	qv_test::SceneDescriptionReader description_reader;
	qv_test::SceneFiles::Get().texts["lamp"] = R"({"nodes": [{"name": "bulb"}], "anims": 1,
	    "scene_anims": [{"name": "glow", "anim": 0}]})";
	const json document = json::parse(R"({"instances": [{"name": "lamp", "anim": "glow", "loop_mode": "loop"}],
	    "nodes": [{"idx": 0, "name": "host", "components": [null, null, null, null, null], "instance": 0}]})");
	// Starts below the top level, so the instance's own load must report 3, one more than its
	// parent's.
	ctx.recursion_level = 2;
	ASSERT_TRUE(Load(document, LSSF_Scene | LSSF_QueueTextureLoads, qv_test::kSceneFiles));
	const auto &loads = qv_test::SceneFiles::Get().loads;
	ASSERT_EQ(loads.size(), 1u);
	EXPECT_EQ(loads[0].path, "lamp");
	// The instance does not just inherit the parent's flags: the queueing bit is passed on and
	// joined with the fixed set 0x35, the same set the last test hands to NodeSetupInstance.
	EXPECT_EQ(loads[0].flags, LSSF_QueueTextureLoads | 0x35);
	EXPECT_EQ(loads[0].level, 3);
	const gen_ref host = ctx.view.nodes[0];
	EXPECT_EQ(scene.GetNodeInstanceSceneView(host).nodes.size(), 1u);
	// The instance names "glow" as its animation and the loaded scene has one of that name, so
	// setting up the instance starts it and keeps the play reference.
	EXPECT_NE(scene.GetOnInstantiatePlayAnimRef(scene.GetNodeInstanceRef(host)), InvalidScenePlayAnimRef);
	EXPECT_EQ(qv_test::SceneFiles::Get().open_handles, 0);

	ASSERT_TRUE(Load(document, LSSF_All | LSSF_DoNotLoadResources, qv_test::kSceneFiles));
	// loads refers to the live list, which still has one entry: with LSSF_DoNotLoadResources the
	// instance's scene is not opened.
	EXPECT_EQ(loads.size(), 1u);
}

// The load stops where the library raised: what was created stays, later steps do not run.
TEST_F(SceneJsonTest, ExceptionsLeaveTheLoadWhereTheyArose) {
	json document = qv_test::EveryKindScene();
	document["transforms"][1].erase("scl");
	EXPECT_EQ(JsonExceptionId([&] { Load(document); }), 403);
	// The first transform is complete. The second exists as well, with its position already set
	// when the missing "scl" raised, and the third was never reached. The item count of 2 shows
	// that no nodes or other records had been made by then.
	EXPECT_EQ(SceneTestAccess::transforms(scene).size(), 2u);
	EXPECT_EQ(SceneTestAccess::item_count(scene), 2u);
	EXPECT_EQ(scene.GetTransformPos(gen_ref{1, 0}).x, 0.5f);
	// The line with the load time comes at the end of a load, so its absence shows the load did
	// not get there.
	EXPECT_TRUE(Take(LL_Debug).empty());

	// A node object failing after a disabled one: nothing is disabled, the nodes made are in the context.
	Scene fresh;
	LoadSceneContext fresh_ctx;
	const json nodes = json::parse(R"({"nodes": [{"idx": 0, "name": "a", "disabled": true,
	    "components": [null, null, null, null, null]}, {"idx": 1, "components": []}]})");
	// Node 1 has no "name". Disabling is done after the node objects have been read, so node 0
	// stays enabled even though its object was read in full.
	EXPECT_EQ(JsonExceptionId([&] {
		          fresh.Load_json(nodes, "doc", g_data_reader, kNoFiles, resources, pipeline, fresh_ctx, LSSF_All);
	          }),
	          403);
	ASSERT_EQ(fresh_ctx.view.nodes.size(), 2u);
	EXPECT_TRUE(IsEnabledNodeFlags(fresh.GetNodeFlags(fresh_ctx.view.nodes[0])));
	EXPECT_EQ(fresh_ctx.node_refs.size(), 2u);
}

TEST_F(SceneJsonTest, DamagedDocumentsRaiseTheLibrarysExceptions) {
	// In these cases 403 means a missing member, 401 an index past the end of an array, 304 a
	// member looked up in something that is not an object, and 302 a value of the wrong type. A
	// bare number iterates as a single element, so {"nodes": 1} fails just like {"nodes": [1]}.
	const struct {
		const char *text;
		int id;
	} cases[] = {
	    {R"({"nodes": [{"name": "a", "components": [0, 0, 0, 0, 0]}]})", 403},
	    {R"({"nodes": [{"idx": 0, "components": [0, 0, 0, 0, 0]}]})", 403},
	    {R"({"nodes": [{"idx": 0, "name": "a"}]})", 403},
	    {R"({"nodes": [{"idx": 0, "name": "a", "components": [0, 0, 0, 0]}]})", 401},
	    {R"({"nodes": [{"idx": 0, "name": "a", "components": {"t": 0}}]})", 304},
	    {R"({"nodes": [{"idx": "0", "name": "a", "components": [0, 0, 0, 0, 0]}]})", 302},
	    {R"({"nodes": [{"idx": 0, "name": 1, "components": [0, 0, 0, 0, 0]}]})", 302},
	    {R"({"nodes": [{"idx": 0, "name": "a", "disabled": 1, "components": [0, 0, 0, 0, 0]}]})", 302},
	    {R"({"nodes": [{"idx": 0, "name": "a", "components": ["x", 0, 0, 0, 0]}]})", 302},
	    {R"({"nodes": [{"idx": 0, "name": "a", "components": [0, 0, 0, 0, 0], "collisions": [{}]}]})", 403},
	    {R"({"nodes": [{"idx": 0, "name": "a", "components": [0, 0, 0, 0, 0], "scripts": 3}]})", 304},
	    {R"({"nodes": [1]})", 304},
	    {R"({"nodes": 1})", 304},
	    {R"({"transforms": 2})", 304},
	    {R"({"environment": {"ambient": [0, 0, 0, 0], "fog_near": 0, "fog_far": 0}})", 403},
	    {R"({"environment": {"ambient": [0, 0, 0], "fog_near": 0, "fog_far": 0, "fog_color": [0, 0, 0, 0]}})", 401},
	    {R"({"environment": {"ambient": [0, 0, 0, 0], "fog_near": 0, "fog_far": 0, "fog_color": [0, 0, 0, 0],
	         "probe": {"irradiance_map": "", "radiance_map": "", "type": "cube", "parallax": 0, "pos": [0, 0, 0],
	                   "rot": [0, 0, 0]}}})", 403},
	    {R"({"environment": {"ambient": [0, 0, 0, 0], "fog_near": 0, "fog_far": 0, "fog_color": [0, 0, 0, 0],
	         "brdf_map": 1}})", 302},
	    {R"({"canvas": {"clear_z": true, "clear_color": 1, "color": [0, 0, 0, 0]}})", 302},
	    {R"({"canvas": {"clear_z": true}})", 403},
	    {R"({"anims": [{"idx": 0}]})", 403},
	    {R"({"anims": [{"anim": {"t_start": 0, "t_end": 0}}]})", 403},
	    {R"({"anims": [{"idx": 0, "anim": {"t_start": true, "t_end": 0}}]})", 302},
	    {R"({"anims": [{"idx": 0, "anim": {"t_start": 0}}]})", 403},
	    {R"({"scene_anims": [{"name": "a", "t_start": 0, "frame_duration": 1}]})", 403},
	    {R"({"scene_anims": [{"name": "a", "t_start": 0, "t_end": 0, "frame_duration": 1, "node_anims": [{"node": 0}]}]})",
	     403},
	    {R"({"scene_anims": [{"name": "a", "t_start": 0, "t_end": 0, "frame_duration": 1, "anim": "x"}]})", 302},
	    {R"({"key_values": {"a": 1}})", 302},
	    {R"({"scene_scripts": [{"id": 0}]})", 403},
	};
	for (const auto &c : cases) {
		// A new scene and context for each case, because a load that raises leaves behind what it
		// had made.
		Scene s;
		LoadSceneContext context;
		const json document = json::parse(c.text);
		EXPECT_EQ(JsonExceptionId([&] {
			          s.Load_json(document, "doc", g_data_reader, kNoFiles, resources, pipeline, context, LSSF_All);
		          }),
		          c.id)
		    << c.text;
	}
}

TEST_F(SceneJsonTest, MessagePackDataRoundTripsAndIsReadWholeOrNotAtAll) {
	ASSERT_TRUE(Load(qv_test::EveryKindScene(), LSSF_All | LSSF_DoNotLoadResources));
	const json saved = Save();
	Data data;
	data.Write("ab", 2);
	// Puts the cursor on the second of two bytes, so the save has to replace 'b' and leave 'a'
	// alone.
	data.SetCursor(1);
	ASSERT_TRUE(SaveSceneJsonToData(data, scene, resources, LSSF_All));
	const std::vector<uint8_t> msgpack = json::to_msgpack(saved);
	ASSERT_EQ(data.GetSize(), 1 + msgpack.size()); // written at the cursor, over the byte there
	EXPECT_EQ(data.GetData()[0], 'a');

	const Data exact(data.GetData() + 1, msgpack.size());
	exact.SetCursor(exact.GetSize()); // the cursor plays no part
	Scene copy;
	LoadSceneContext copy_ctx;
	ASSERT_TRUE(LoadSceneJsonFromData(exact, "mem", copy, g_data_reader, kNoFiles, resources, pipeline, copy_ctx,
	                                  LSSF_All | LSSF_DoNotLoadResources));
	json again;
	copy.Save_json(again, resources, LSSF_All);
	EXPECT_EQ(again, saved);

	// One byte more, one byte less, nothing at all: false before anything changes.
	const std::vector<uint8_t> longer = [&] {
		std::vector<uint8_t> bytes = msgpack;
		// 0xc0 is a complete MessagePack nil, so the extra byte is well formed by itself. The load
		// has to fail because data remains after the document, not because that byte cannot be
		// read.
		bytes.push_back(0xc0);
		return bytes;
	}();
	// Without its last byte the document breaks off inside a value.
	const std::vector<uint8_t> shorter(msgpack.begin(), msgpack.end() - 1);
	for (const std::vector<uint8_t> *bytes : {&longer, &shorter}) {
		const Data buffer(bytes->data(), bytes->size());
		Scene untouched;
		LoadSceneContext untouched_ctx;
		EXPECT_FALSE(LoadSceneJsonFromData(buffer, "mem", untouched, g_data_reader, kNoFiles, resources, pipeline,
		                                   untouched_ctx, LSSF_All));
		EXPECT_EQ(SceneTestAccess::item_count(untouched), 0u);
		EXPECT_TRUE(untouched_ctx.view.nodes.empty());
	}
	EXPECT_FALSE(LoadSceneJsonFromData(Data(), "mem", copy, g_data_reader, kNoFiles, resources, pipeline, copy_ctx,
	                                   LSSF_All));
}

TEST_F(SceneJsonTest, DocumentsNestedPastTheLimitLoadNothing) {
	// One node, and arrays nested in a member the reader ignores: levels deep in all.
	auto nested_scene = [](size_t levels) {
		json arrays = json::array();
		// The document object is level 1 and the innermost array level 2, so each turn adds one
		// level. For 512 the loop runs 510 times: 511 arrays plus the object make 512.
		for (size_t level = 2; level < levels; ++level)
			arrays = json::array({std::move(arrays)});
		json document = json::parse(R"({"nodes": [{"idx": 0, "name": "a", "components": [null, null, null, null,
		    null]}]})");
		document["extra"] = std::move(arrays);
		return document;
	};
	qv_test::TempDir dir;
	// The deepest document that is accepted and the first that is refused.
	for (const size_t levels : {512, 513}) {
		SCOPED_TRACE(levels);
		const json document = nested_scene(levels);
		const std::vector<uint8_t> msgpack = json::to_msgpack(document);
		const std::string path = (dir.path / "deep.json").string();
		qv_test::write_text(path, document.dump());
		// The same document goes through three entries: MessagePack in memory, the JSON file
		// loader and the general scene file loader. The limit has to hold in all of them.
		const std::function<bool(Scene &, LoadSceneContext &)> loads[] = {
		    [&](Scene &into, LoadSceneContext &into_ctx) {
			    return LoadSceneJsonFromData(Data(msgpack.data(), msgpack.size()), "mem", into, g_data_reader, kNoFiles,
			                                 resources, pipeline, into_ctx, LSSF_All);
		    },
		    [&](Scene &into, LoadSceneContext &into_ctx) {
			    return LoadSceneJsonFromFile(path.c_str(), into, resources, pipeline, into_ctx, LSSF_All);
		    },
		    [&](Scene &into, LoadSceneContext &into_ctx) {
			    return LoadSceneFromFile(path.c_str(), into, resources, pipeline, into_ctx, LSSF_All);
		    },
		};
		for (const auto &load : loads) {
			Scene into;
			LoadSceneContext into_ctx;
			EXPECT_EQ(load(into, into_ctx), levels == 512);
			EXPECT_EQ(into.GetAllNodeCount(), levels == 512 ? 1u : 0u);
			const Warnings warnings = Take(LL_Warning);
			// Looks at the first warning and not the whole list, since an entry may log more once
			// parsing has failed. At 512 levels this message must not appear.
			EXPECT_EQ(!warnings.empty() && warnings[0] == "JSON error: arrays and objects nest deeper than 512 levels",
			          levels == 513);
		}
	}

	// Arrays of one that never close, which the library would read by one call per level.
	const std::vector<uint8_t> arrays_of_one(10000, 0x91);
	Scene into;
	LoadSceneContext into_ctx;
	EXPECT_FALSE(LoadSceneJsonFromData(Data(arrays_of_one.data(), arrays_of_one.size()), "mem", into, g_data_reader,
	                                   kNoFiles, resources, pipeline, into_ctx, LSSF_All));
	EXPECT_EQ(Take(LL_Warning), (Warnings{"JSON error: arrays and objects nest deeper than 512 levels"}));
}

TEST_F(SceneJsonTest, TextFilesAndAssetsCloseTheirHandlesOnEveryRoad) {
	qv_test::TempDir dir;
	const std::string path = (dir.path / "scene.json").string();
	ASSERT_TRUE(Load(qv_test::EveryKindScene(), LSSF_All | LSSF_DoNotLoadResources));
	ASSERT_TRUE(SaveSceneJsonToFile(path.c_str(), scene, resources, LSSF_All));
	// The text file is indented with tabs, one member per line, and not written in the compact
	// form that dump() gives by default.
	EXPECT_EQ(qv_test::read_text(path).substr(0, 3), "{\n\t");

	// Taken before the first load, so the comparison at the end covers one successful load and
	// four that leave by an exception.
	const size_t descriptors = OpenDescriptors();
	Scene copy;
	LoadSceneContext copy_ctx;
	ASSERT_TRUE(LoadSceneJsonFromFile(path.c_str(), copy, resources, pipeline, copy_ctx,
	                                  LSSF_All | LSSF_DoNotLoadResources));
	json again;
	copy.Save_json(again, resources, LSSF_All);
	EXPECT_EQ(again, Save());

	// A damaged document leaves by the library's exception through every entry, closing what it opened.
	json damaged = qv_test::EveryKindScene();
	damaged["nodes"][1].erase("name");
	qv_test::write_text(dir.path / "damaged.json", damaged.dump());
	const std::string damaged_path = (dir.path / "damaged.json").string();
	EXPECT_EQ(JsonExceptionId([&] {
		          LoadSceneJsonFromFile(damaged_path.c_str(), copy, resources, pipeline, copy_ctx, LSSF_All);
	          }),
	          403);
	EXPECT_EQ(JsonExceptionId([&] {
		          LoadSceneFromFile(damaged_path.c_str(), copy, resources, pipeline, copy_ctx, LSSF_All);
	          }),
	          403);
	// Makes the folder known to the asset functions, so the two loads below can name the file by
	// its bare name. The registration is not tied to the scene and has to be undone by hand.
	ASSERT_TRUE(AddAssetsFolder(dir.path.c_str()));
	EXPECT_EQ(JsonExceptionId([&] {
		          LoadSceneJsonFromAssets("damaged.json", copy, resources, pipeline, copy_ctx, LSSF_All);
	          }),
	          403);
	EXPECT_EQ(JsonExceptionId([&] {
		          LoadSceneFromAssets("damaged.json", copy, resources, pipeline, copy_ctx, LSSF_All);
	          }),
	          403);
	RemoveAssetsFolder(dir.path.c_str());
	EXPECT_EQ(OpenDescriptors(), descriptors);

	// A missing file is an empty document.
	Take(LL_Warning);
	EXPECT_FALSE(LoadSceneJsonFromFile((dir.path / "none.json").c_str(), copy, resources, pipeline, copy_ctx, 0));
	EXPECT_EQ(Take(LL_Warning).back(), "Cannot load scene '" + (dir.path / "none.json").string() + "', empty JSON");
}

TEST_F(SceneJsonTest, AnInstanceFailingByExceptionKeepsItsContentAndClosesItsFile) {
	// The file table is shared by all tests in the process. It is reset here to drop texts and
	// load records left by others, and again at the end so that "bad" does not stay behind.
	qv_test::SceneFiles::Get() = {};
	// The first node is complete and the second lacks its "name", so the load raises after both
	// have been created.
	qv_test::SceneFiles::Get().texts["bad"] = R"({"nodes": [{"idx": 0, "name": "made", "components": [null, null, null,
	    null, null]}, {"idx": 1}]})";
	const Node host = NodeWithTransform("host");
	scene.SetNodeInstance(host.ref, scene.CreateInstance("bad").ref);
	EXPECT_EQ(JsonExceptionId([&] {
		          scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35, 1);
	          }),
	          403);
	EXPECT_EQ(qv_test::SceneFiles::Get().open_handles, 0);
	const SceneView &view = scene.GetNodeInstanceSceneView(host.ref);
	// The view lists the half-read second node too, which is what lets it be removed later.
	ASSERT_EQ(view.nodes.size(), 2u);
	// The nodes are tied to their host although setting up the instance ended in an exception.
	// Without that link they could not be told from the scene's own nodes.
	EXPECT_EQ(scene.IsInstantiatedBy(view.nodes[0]), host.ref);
	scene.NodeDestroyInstance(host.ref);
	// Just the host is left: destroying the instance also cleans up after a setup that did not
	// finish.
	EXPECT_EQ(scene.GetAllNodeCount(), 1u);
	qv_test::SceneFiles::Get() = {};
}

} // namespace
