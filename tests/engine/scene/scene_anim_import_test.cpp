/*
 * Checks the copying of a scene animation from one scene to another. NodePath builds a path of
 * names for a node, BuildSceneAnimNodeMap pairs source and destination nodes by equal paths, and
 * ImportSceneAnim uses that map to copy the clips under a new name, filling missing transform
 * channels on request. Failures come back as a flag and a message in the result; the tests expect
 * no logged warning and, for a refused import, no animation or clip added to the destination.
 * SetKey, which edits the keys of a single track, is tested on its own at the end.
 */
#include "scene_fixture.h"

#include "engine/scene/scene_anim_import.h"
#include "engine/scene/scene_anim_player.h"

#include <functional>

using namespace qv;
using qv_test::s;
using qv_test::Warnings;

namespace {

gen_ref AddNode(Scene &scene, const std::string &name, gen_ref parent = InvalidNodeRef, const Vec3 &pos = {0, 0, 0}) {
	const Node node = scene.CreateNode(name);
	// Rotation 0.5 about y and scale 2 reappear as the values of the keys that channel completion
	// makes. The parent is set on the transform, so paths follow transform parents.
	scene.SetNodeTransform(node.ref, scene.CreateTransform(pos, Vec3(0, 0.5f, 0), Vec3(2, 2, 2), parent).ref);
	return node.ref;
}

// A root "a" with a child "b", and a root "c", in both scenes; the destination has one node more.
struct ImportTest : qv_test::SceneTest {
	Scene source;
	// a, b and c are nodes of source; da, db and dc are the nodes with the same paths in scene.
	gen_ref a, b, c, da, db, dc;
	SceneAnimRef walk;
	gen_ref a_clip;

	// The table tests call this again after clearing both scenes, so it has to assign each of
	// these references anew.
	void SetUp() override {
		SceneTest::SetUp();
		a = AddNode(source, "a", InvalidNodeRef, Vec3(1, 2, 3));
		b = AddNode(source, "b", a);
		c = AddNode(source, "c", InvalidNodeRef, Vec3(4, 5, 6));
		// The extra node and the different order of creation keep the two scenes from lining up,
		// so pairing by position instead of by path would fail.
		AddNode(scene, "extra");
		dc = AddNode(scene, "c");
		da = AddNode(scene, "a");
		db = AddNode(scene, "b", da);

		Anim position;
		// The instance flag and the start of 7 s are there to be replaced: the imported copy must
		// have neither.
		position.flags = Anim::InstanceOwned;
		position.t_start = 7 * s;
		position.vec3_tracks.push_back({"Position", {{0, Vec3(9, 0, 0)}, {s, Vec3(8, 0, 0)}}});
		Anim keyed_and_empty;
		keyed_and_empty.vec3_tracks = {{"Position", {{0, Vec3(1, 1, 1)}}}, {"Rotation", {}}};
		SceneAnim anim;
		anim.name = "walk";
		anim.t_start = s;
		anim.t_end = 3 * s;
		anim.frame_duration = 20;
		// b before a: the copy lists them by source reference.
		anim.node_anims = {{b, source.AddAnim(keyed_and_empty)}, {a, a_clip = source.AddAnim(position)}};
		walk = source.AddSceneAnim(anim);
	}
	SceneAnimNodeMap Map() { return BuildSceneAnimNodeMap(source, scene); }
	// Both lookups are dereferenced unchecked, so the import must have succeeded and i must lie
	// within node_anims.
	const Anim &ImportedClip(const SceneAnimImportResult &r, size_t i) {
		return *scene.GetAnim(scene.GetSceneAnim(r.anim)->node_anims[i].anim);
	}
};

} // namespace

TEST(NodePathTest, LengthPrefixesKeepNamesWithSeparatorsApart) {
	Scene scene;
	const gen_ref slash = AddNode(scene, "a/b");
	const gen_ref b = AddNode(scene, "b", AddNode(scene, "a"));
	const gen_ref bare = scene.CreateNode("bare").ref;
	// Without the lengths, one node named "a/b" and a node "b" under "a" would both read "a/b/".
	// An invalid node is no error and adds nothing.
	const struct {
		gen_ref node;
		std::string path;
	} cases[] = {{slash, "3:a/b/"}, {b, "1:a/1:b/"}, {bare, "4:bare/"}, {InvalidNodeRef, ""}};
	for (const auto &c : cases) {
		std::string path;
		EXPECT_TRUE(NodePath(Node(scene.GetSceneRefCell(), c.node), path));
		EXPECT_EQ(path, c.path);
	}
	// The path is put in front of what the string already holds, so start from an empty string to
	// get the path alone.
	std::string path = "tail";
	EXPECT_TRUE(NodePath(Node(scene.GetSceneRefCell(), b), path));
	EXPECT_EQ(path, "1:a/1:b/tail");

	// Creators with a parent do not refuse a cycle.
	const gen_ref x = scene.CreateNode("x").ref, y = scene.CreateNode("y").ref;
	// x and y become each other's parent. The walk up to the root then has no end, and NodePath
	// has to give up with false.
	scene.SetNodeTransform(x, scene.CreateTransform(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), y).ref);
	scene.SetNodeTransform(y, scene.CreateTransform(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1), x).ref);
	path.clear();
	EXPECT_FALSE(NodePath(Node(scene.GetSceneRefCell(), x), path));
}

TEST_F(ImportTest, NodeMapsPairEverySourceNodeByPath) {
	SceneAnimNodeMap map = Map();
	EXPECT_TRUE(map.success);
	EXPECT_EQ(map.message, "");
	ASSERT_EQ(map.source_nodes.size(), 3u);
	ASSERT_EQ(map.destination_nodes.size(), 3u);
	// Pairs follow the source nodes a, b, c, although the destination made c before a.
	EXPECT_EQ(map.source_nodes[0].ref, a);
	EXPECT_EQ(map.destination_nodes[0].ref, da);
	EXPECT_EQ(map.destination_nodes[1].ref, db);
	EXPECT_EQ(map.destination_nodes[2].ref, dc);
	EXPECT_EQ(map.destination_nodes[2].cell, scene.GetSceneRefCell());

	const struct {
		const char *what;
		std::function<void()> edit;
		const char *message;
		// The map keeps what it had paired when it failed: renaming c leaves a and b, so 2. An
		// ambiguity in the destination is found before pairing starts and leaves 0.
		size_t pairs; // made before the failure
	} cases[] = {
	    {"a renamed source node", [&] { source.SetNodeName(c, "see"); }, "No matching destination node: see", 2},
	    {"sibling names twice", [&] { AddNode(source, "b", a); }, "Ambiguous source node paths", 3},
	    {"a name with a separator",
	     [&] {
		     // As a root, "a/b" has the path "3:a/b/" and must not match the destination's b under
		     // a, which is "1:a/1:b/".
		     source.SetNodeName(b, "a/b");
		     source.SetTransformParent(source.GetNodeTransformRef(b), InvalidNodeRef);
	     },
	     "No matching destination node: a/b", 1},
	    {"destination paths twice", [&] { AddNode(scene, "c"); }, "Ambiguous destination node paths", 0},
	    {"an empty source", [&] { source.Clear(); }, "Empty animation node mapping", 0},
	};
	// This c hides the fixture's c inside the loop only; the edits are written outside it and mean
	// the node. They reach it through the fixture, so they use the references that SetUp has just
	// renewed.
	for (const auto &c : cases) {
		source.Clear();
		scene.Clear();
		SetUp();
		c.edit();
		map = Map();
		EXPECT_FALSE(map.success) << c.what;
		EXPECT_EQ(map.message, c.message) << c.what;
		EXPECT_EQ(map.source_nodes.size(), c.pairs) << c.what;
		EXPECT_EQ(map.destination_nodes.size(), c.pairs) << c.what;
	}
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

TEST_F(ImportTest, AnImportCopiesTheClipsUnderTheNewName) {
	const size_t clips = SceneTestAccess::anims(scene).size();
	// With false, a node without a clip gets none and missing channels stay missing.
	const SceneAnimImportResult r = ImportSceneAnim(source, walk, scene, Map(), "run", false);
	ASSERT_TRUE(r.success) << r.message;
	EXPECT_EQ(r.message, "");
	EXPECT_EQ(r.copied_channels, 3u); // the empty Rotation track counts
	EXPECT_EQ(r.completed_channels, 0u);
	EXPECT_EQ(SceneTestAccess::anims(scene).size(), clips + 2); // c has no clip

	const SceneAnim &run = *scene.GetSceneAnim(r.anim);
	EXPECT_EQ(run.name, "run");
	EXPECT_EQ(run.t_start, s);
	EXPECT_EQ(run.t_end, 3 * s);
	EXPECT_EQ(run.frame_duration, 20);
	EXPECT_EQ(run.flags, 0);
	EXPECT_EQ(run.anim, InvalidAnimRef);
	ASSERT_EQ(run.node_anims.size(), 2u);
	EXPECT_EQ(run.node_anims[0].node, da); // source-reference order
	EXPECT_EQ(run.node_anims[1].node, db);
	const Anim &copy = ImportedClip(r, 0);
	EXPECT_EQ(copy.flags, 0); // the instance bit cleared
	// The clip takes the range of the scene animation, 1 s to 3 s, in place of its own start at 7
	// s.
	EXPECT_EQ(copy.t_start, s);
	EXPECT_EQ(copy.t_end, 3 * s);
	EXPECT_EQ(copy.vec3_tracks[0].keys[1].v, Vec3(8, 0, 0));
	EXPECT_NE(scene.GetSceneAnim(r.anim)->node_anims[0].anim, a_clip);
	EXPECT_EQ(source.GetAnim(a_clip)->flags, Anim::InstanceOwned); // the source is only read

	const SceneAnimInfo info = GetSceneAnimInfo(scene, r.anim);
	EXPECT_TRUE(info.valid);
	EXPECT_EQ(info.name, "run");
	EXPECT_EQ(info.t_start, s);
	EXPECT_EQ(info.t_end, 3 * s);
	EXPECT_EQ(info.frame_duration, 20);
	scene.DestroySceneAnim(r.anim);
	const SceneAnimInfo stale = GetSceneAnimInfo(scene, r.anim);
	EXPECT_FALSE(stale.valid);
	EXPECT_EQ(stale.name, "");
	EXPECT_EQ(stale.t_start + stale.t_end + stale.frame_duration, 0);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

TEST_F(ImportTest, PreservingMissingChannelsKeysThemFromTheSourceTransforms) {
	const SceneAnimImportResult r = ImportSceneAnim(source, walk, scene, Map(), "run", true);
	ASSERT_TRUE(r.success) << r.message;
	EXPECT_EQ(r.copied_channels, 3u);
	EXPECT_EQ(r.completed_channels, 2u + 2u + 3u); // a: Scale, Rotation; b: Scale, its empty Rotation; c: all
	const SceneAnim &run = *scene.GetSceneAnim(r.anim);
	ASSERT_EQ(run.node_anims.size(), 3u);
	EXPECT_EQ(run.node_anims[2].node, dc);
	const Anim &cc = ImportedClip(r, 2);
	ASSERT_EQ(cc.vec3_tracks.size(), 3u);
	const struct {
		const char *target;
		Vec3 v;
	} keys[] = {{"Position", Vec3(4, 5, 6)}, {"Scale", Vec3(2, 2, 2)}, {"Rotation", Vec3(0, 0.5f, 0)}};
	for (size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(cc.vec3_tracks[i].target, keys[i].target);
		ASSERT_EQ(cc.vec3_tracks[i].keys.size(), 1u);
		// A completed channel gets a single key at the start of the animation, which holds the
		// source node's value throughout.
		EXPECT_EQ(cc.vec3_tracks[i].keys[0].t, s);
		EXPECT_EQ(cc.vec3_tracks[i].keys[0].v, keys[i].v);
	}
	EXPECT_EQ(ImportedClip(r, 0).vec3_tracks[0].keys.size(), 2u); // keyed tracks stay as they were

	// A quaternion clip gets its rotation as a quaternion track.
	Anim quat;
	// An empty clip with the flag: its rotation is completed in the quaternion group, which leaves
	// two tracks, Position and Scale, in the Vec3 group.
	quat.flags = Anim::UseQuaternionForRotation;
	SceneAnim turn{"turn", 0, s, InvalidAnimRef, {{c, source.AddAnim(quat)}}};
	const SceneAnimImportResult q = ImportSceneAnim(source, source.AddSceneAnim(turn), scene, Map(), "turn", true);
	ASSERT_TRUE(q.success);
	const Anim &qc = ImportedClip(q, 2);
	ASSERT_EQ(qc.quat_tracks.size(), 1u);
	// A turn of 0.5 about y has y = sin(0.25), about 0.247.
	EXPECT_FLOAT_EQ(qc.quat_tracks[0].keys[0].v.y, QuaternionFromEuler(Vec3(0, 0.5f, 0), RO_YXZ).y);
	EXPECT_EQ(qc.vec3_tracks.size(), 2u);

	// The imported animation plays on a player in its new scene.
	const SceneAnimPlayer player = scene.CreateAnimPlayer({r.anim});
	ASSERT_TRUE(player.IsValid());
	EXPECT_EQ(player.GetData()->nodes.size(), 3u);
	EXPECT_EQ(TakeWarnings(), Warnings{});
}

TEST_F(ImportTest, RefusedImportsSayWhyAndAddNothing) {
	const char *Invalid = "Invalid transform clip or node mapping";
	const char *Tracks = "Unsupported tracks, unmapped or duplicate animation target";
	const char *Nodes = "Invalid, duplicate or foreign node in animation mapping";
	using Edit = std::function<void(SceneAnimNodeMap &map, std::string &name)>;
	const struct {
		const char *what;
		Edit edit;
		const char *message;
		// Tracks are counted as they are read, so an import refused at the third clip reports the
		// 3 tracks of the first two, although nothing was added.
		uint32_t copied;
	} cases[] = {
	    {"stale animation", [&](SceneAnimNodeMap &, std::string &) { source.DestroySceneAnim(walk); }, Invalid, 0},
	    {"scene-level clip",
	     [&](SceneAnimNodeMap &, std::string &) { source.GetSceneAnim(walk)->anim = source.AddAnim(Anim{}); }, Invalid, 0},
	    {"end before start",
	     [&](SceneAnimNodeMap &, std::string &) { source.GetSceneAnim(walk)->t_end = 0; }, Invalid, 0},
	    {"empty name", [&](SceneAnimNodeMap &, std::string &name) { name.clear(); }, Invalid, 0},
	    {"failed map", [&](SceneAnimNodeMap &map, std::string &) { map.success = false; }, Invalid, 0},
	    {"uneven map", [&](SceneAnimNodeMap &map, std::string &) { map.destination_nodes.pop_back(); }, Invalid, 0},
	    {"taken name", [&](SceneAnimNodeMap &, std::string &name) { name = "taken"; },
	     "Destination animation name already exists: taken", 0},
	    {"foreign node",
	     [&](SceneAnimNodeMap &map, std::string &) { map.destination_nodes[2] = Node(source.GetSceneRefCell(), c); },
	     Nodes, 0},
	    {"repeated destination",
	     [&](SceneAnimNodeMap &map, std::string &) { map.destination_nodes[2] = map.destination_nodes[0]; }, Nodes,
	     0},
	    {"source without transform",
	     [&](SceneAnimNodeMap &, std::string &) { source.DestroyTransform(source.GetNodeTransformRef(c)); }, Nodes, 0},
	    {"a child moved to another parent",
	     [&](SceneAnimNodeMap &map, std::string &) {
		     // Source b, a child of a, now goes to the root dc, and the root c goes to db, which
		     // has a parent.
		     const std::vector<Node> d = map.destination_nodes;
		     map.destination_nodes = {d[0], d[2], d[1]};
	     },
	     "Animation mapping does not preserve parent relationships", 0},
	    {"a Light.Diffuse track",
	     [&](SceneAnimNodeMap &, std::string &) {
		     Anim light;
		     light.color_tracks.push_back({"Light.Diffuse", {{0, Color(1, 0, 0)}}});
		     source.GetSceneAnim(walk)->node_anims.push_back({c, source.AddAnim(light)});
	     },
	     Tracks, 3},
	    {"a node animated twice",
	     [&](SceneAnimNodeMap &, std::string &) {
		     SceneAnim &anim = *source.GetSceneAnim(walk);
		     anim.node_anims.push_back(anim.node_anims[0]);
	     },
	     Tracks, 3},
	    {"an unmapped target",
	     [&](SceneAnimNodeMap &, std::string &) {
		     // Created after the map was built, so the map has no pair for it.
		     source.GetSceneAnim(walk)->node_anims.push_back({source.CreateNode("loose").ref, a_clip});
	     },
	     Tracks, 3},
	};
	for (const auto &c : cases) {
		source.Clear();
		scene.Clear();
		SetUp();
		SceneAnim taken;
		taken.name = "taken";
		scene.AddSceneAnim(taken);
		// Built before the edit, so the map starts out valid and the import itself has to notice
		// what the edit changed.
		SceneAnimNodeMap map = Map();
		ASSERT_TRUE(map.success);
		std::string name = "run";
		c.edit(map, name);
		// Counted after the edit and with "taken" present, so a difference can come only from the
		// import.
		const size_t clips = SceneTestAccess::anims(scene).size(), anims = SceneTestAccess::scene_anims(scene).size();
		const SceneAnimImportResult r = ImportSceneAnim(source, walk, scene, map, name, true);
		EXPECT_FALSE(r.success) << c.what;
		EXPECT_EQ(r.message, c.message) << c.what;
		EXPECT_EQ(r.anim, InvalidSceneAnimRef) << c.what;
		EXPECT_EQ(r.copied_channels, c.copied) << c.what;
		EXPECT_EQ(r.completed_channels, 0u) << c.what;
		EXPECT_EQ(SceneTestAccess::anims(scene).size(), clips) << c.what;
		EXPECT_EQ(SceneTestAccess::scene_anims(scene).size(), anims) << c.what;
	}
	EXPECT_EQ(TakeWarnings(), Warnings{}); // reported in the records, not logged
}

TEST(SetKeyTest, AnEqualTimeReplacesTheValueElseTheKeyGoesAfterEveryEarlierOne) {
	AnimTrackHermiteT<Vec3> track{"Position", {{0, Vec3(0, 0, 0), 0.5f, 0.25f}, {2 * s, Vec3(2, 0, 0), 0.5f, 0.5f}}};
	// The calls cover a replacement, then insertion in the middle, at the end and before the first
	// key. The replaced key at 2 s keeps its tension of 0.5, while inserted keys start with 0.
	SetKey(track, 2 * s, Vec3(7, 0, 0));
	SetKey(track, s, Vec3(1, 0, 0));
	SetKey(track, 3 * s, Vec3(3, 0, 0));
	SetKey(track, -s, Vec3(-1, 0, 0));
	const std::vector<std::tuple<time_ns, float, float>> expected = {
	    {-s, -1.f, 0.f}, {0, 0.f, 0.5f}, {s, 1.f, 0.f}, {2 * s, 7.f, 0.5f}, {3 * s, 3.f, 0.f}};
	ASSERT_EQ(track.keys.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i) {
		EXPECT_EQ(track.keys[i].t, std::get<0>(expected[i]));
		EXPECT_EQ(track.keys[i].v.x, std::get<1>(expected[i]));
		EXPECT_EQ(track.keys[i].tension, std::get<2>(expected[i]));
	}
	AnimTrackT<Quaternion> quat{"Rotation", {{s, Quaternion::Identity}}};
	SetKey(quat, s, Quaternion(0, 1, 0, 0));
	// Earlier than the existing key, so it goes in front. The call before replaced a value and
	// added no key, hence two keys in all.
	SetKey(quat, 0, Quaternion(1, 0, 0, 0));
	ASSERT_EQ(quat.keys.size(), 2u);
	EXPECT_EQ(quat.keys[0].v.x, 1.f);
	EXPECT_EQ(quat.keys[1].v.y, 1.f);
}
