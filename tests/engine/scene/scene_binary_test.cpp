/*
 * Checks the binary scene format from both sides: what saving writes, byte for byte, and what
 * loading makes of whole, cut, older and foreign data. Most tests build a scene, save it to memory
 * and load the bytes into another scene, then compare through the component getters or by saving
 * again. Instance files come from an in-memory table, so nested loads run without a disk; a few
 * tests use a temporary directory for the file functions. References in a file are indices, so
 * much of the checking is about which node an index means after loading, when slots were reused or
 * nodes left out.
 */
#include "scene_binary_fixture.h"
#include "scene_fixture.h"
#include "scene_test_loader.h"

#include "engine/scene/scene_load_binary.h"
#include "foundation/file.h"
#include "support/process.h"

#include <cstring>
#include <fstream>
#include <numbers>

using namespace qv;
using qv_test::BytesOf;
using qv_test::FirstDifference;
using qv_test::SceneFiles;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

// Expected file bytes, field by field.
struct Bytes {
	// Grows in the order of the calls. The helpers return the object itself, so a record can be
	// written as one chain, and numbers are copied as the machine holds them in memory.
	std::string s;

	Bytes &raw(const void *p, size_t n) {
		s.append(static_cast<const char *>(p), n);
		return *this;
	}
	Bytes &u8(uint8_t v) { return raw(&v, 1); }
	Bytes &u16(uint16_t v) { return raw(&v, 2); }
	Bytes &u32(uint32_t v) { return raw(&v, 4); }
	Bytes &i64(int64_t v) { return raw(&v, 8); }
	Bytes &f32(float v) { return raw(&v, 4); }
	Bytes &f32s(std::initializer_list<float> v) {
		for (float f : v)
			f32(f);
		return *this;
	}
	// A 16-bit length followed by the characters, without a terminator: "go" takes 4 bytes and an
	// empty string 2.
	Bytes &str(const std::string &v) { return u16(uint16_t(v.size())).raw(v.data(), v.size()); }
	// The index that stands for no record or no node.
	Bytes &none() { return u32(0xFFFFFFFF); }
	// 4 bytes of magic, 1 marker byte, 4 of version and 4 of flags: 13 bytes, the offset at which
	// the header tests cut a good file to give it another header.
	Bytes &header(uint32_t flags, uint32_t version = 11) { return raw("QVFF", 4).u8(1).u32(version).u32(flags); }
};

// Any one of these flags alone silences a load, both its time line and its warnings about bad
// data, so the tests try them one at a time.
constexpr uint32_t Silent[] = {LSSF_QueueTextureLoads, LSSF_FreezeMatrixToTransformOnSave, LSSF_QueueModelLoads};

// The resources are shared by the scenes that are saved and loaded, so names can be compared
// between them. ctx is the context of loads that pass none of their own: a second load in the same
// test adds to what the first one left there.
struct BinarySceneTest : SceneTest {
	qv_test::SceneDescriptionReader description_reader; // serves instance files from memory
	PipelineResources resources;
	PipelineInfo pipeline;
	LoadSceneContext ctx;

	Data Save(const Scene &from, uint32_t flags = LSSF_All) { return qv_test::SaveFixture(from, resources, flags); }
	// The name is what warnings and time lines quote. Instance files named by the bytes are looked
	// up through kSceneFiles, which reads from memory.
	bool Load(Scene &into, const std::string &bytes, uint32_t flags = LSSF_All, LoadSceneContext *context = nullptr,
	          const char *name = "mem") {
		const Data data(bytes.data(), bytes.size());
		return LoadSceneBinaryFromData(data, name, into, g_data_reader, qv_test::kSceneFiles, resources, pipeline,
		                               context ? *context : ctx, flags, false);
	}
	// Takes the whole buffer from its start whatever its cursor, so data whose cursor a save left
	// at the end can be passed on directly.
	bool Load(Scene &into, const Data &data, uint32_t flags = LSSF_All) { return Load(into, BytesOf(data), flags); }

	// The warnings, the load-time lines left out.
	Warnings TakeWarnings() {
		TakeLoadLines();
		return SceneTest::TakeWarnings();
	}
	// The load-time lines logged since the last call, taken out of the captured lines.
	std::vector<std::string> TakeLoadLines() {
		std::vector<std::string> out;
		// The condition also collects. This works because std::erase_if applies it once to each
		// line. Searching backwards from position 0 can match only at the very start, so it is a
		// prefix test.
		std::erase_if(lines, [&](const qv_test::LogLine &line) {
			if (line.level != LL_Normal || line.msg.rfind("Load scene '", 0) != 0)
				return false;
			out.push_back(line.msg);
			return true;
		});
		return out;
	}
	// What a load leaves when it must not touch anything: the scene and the context empty.
	static bool Untouched(const Scene &s, const LoadSceneContext &c) {
		return SceneTestAccess::item_count(s) == 0 && s.GetKeys().empty() && c.view.nodes.empty() &&
		       c.node_refs.empty();
	}
	// Makes a saved scene available under a name, so that an instance component with that path
	// loads it.
	static void File(const std::string &name, const Data &data) { SceneFiles::Get().texts[name] = BytesOf(data); }
	// Goes through the node's transform, since that is where the parent is kept, as a node
	// reference.
	gen_ref Parent(const Scene &s, gen_ref node) const { return s.GetTransformParent(s.GetNodeTransformRef(node)); }
};

TEST_F(BinarySceneTest, FlagsZeroWritesTheHeaderAndFiveEmptyTables) {
	qv_test::BuildEveryComponentScene(scene, resources);
	const std::string bytes = BytesOf(Save(scene, 0));
	// The header's 13 bytes and five counts of 4 make 33. The five are transforms, cameras,
	// objects, lights and instances; the node, physics and script tables are left out altogether,
	// not written as empty.
	EXPECT_EQ(bytes, Bytes().header(0).u32(0).u32(0).u32(0).u32(0).u32(0).s);
	EXPECT_EQ(bytes.size(), 33u);
	EXPECT_EQ(GetSceneBinaryFormatVersion(), 11u);
}

// Two nodes: "a" with a transform and a camera, the current camera; "b" below it with a rigid body, a sphere
// collision and a script; a clip, a scene animation over b, one key/value.
TEST_F(BinarySceneTest, TwoNodeFileIsTheseBytes) {
	const Node a = scene.CreateNode("a"), b = scene.CreateNode("b");
	scene.SetNodeTransform(a.ref, scene.CreateTransform({1, 2, 3}, {0, 0.5f, 0}, {1, 1, 1}).ref);
	scene.SetNodeCamera(a.ref, scene.CreateCamera().ref);
	scene.SetNodeTransform(b.ref, scene.CreateTransform({0, 1, 0}, {0, 0, 0}, {2, 2, 2}, a.ref).ref);
	scene.SetNodeRigidBody(b.ref, scene.CreateRigidBody().ref);
	const Collision sphere = scene.CreateCollision();
	scene.SetCollisionMass(sphere.ref, 1.f);
	// All three size components and the empty resource name are written even for a sphere, as the
	// expected collision record shows.
	scene.SetCollisionSize(sphere.ref, {0.5f, 1, 1});
	scene.SetNodeCollision(b.ref, 0, sphere);
	const Script script = scene.CreateScript("s.lua");
	ScriptParam n;
	n.type = 1;
	n.iv = 42;
	scene.SetScriptParam(script.ref, "n", n);
	scene.SetNodeScript(b.ref, 0, script);
	scene.SetCurrentCamera(a);
	const gen_ref clip = scene.AddAnim(qv_test::Clip(0, 1000000000, 0x01));
	SceneAnim go;
	go.name = "go";
	go.t_end = 1000000000;
	go.anim = clip;
	go.node_anims = {{b.ref, clip}};
	scene.AddSceneAnim(go);
	scene.SetValue("k", "v");

	Bytes expected;
	expected.header(0xffff);
	// A transform is nine floats for position, rotation and scale, then the parent as a node
	// index: none for a, 0 for b, whose parent is a.
	expected.u32(2).f32s({1, 2, 3, 0, 0.5f, 0, 1, 1, 1}).none().f32s({0, 1, 0, 0, 0, 0, 2, 2, 2}).u32(0);
	// The camera's defaults; 0.6981317 is 40 degrees in radians.
	expected.u32(1).f32s({0.01f, 1000.f, 0.6981317f}).u8(0).f32(1);         // cameras
	expected.u32(0).u32(0);                                                  // objects, lights
	// Version 11 stores seven bytes for a rigid body. Version 10 had six, which has a test of its
	// own below.
	expected.u32(1).u8(0).u8(0).u8(0).u8(0).u8(128).u8(0).u8(0);             // rigid bodies
	expected.u32(1).u8(0).f32(1).str("").f32s({0, 0, 0, 0, 0, 0, 0.5f, 1, 1}); // collisions
	// The path, a 16-bit parameter count, then for the one parameter its name, a 16-bit type and a
	// 4-byte value.
	expected.u32(1).str("s.lua").u16(1).str("n").u16(1).u32(42);             // scripts
	expected.u32(0);                                                         // instances
	expected.u32(2);
	// A node record is its index, name and flags, then indices into the transform, camera, object,
	// light and rigid body tables, a counted list of collisions, a counted list of scripts, and
	// the instance. Node a uses the first transform and the first camera and has empty lists.
	expected.u32(0).str("a").u32(0).u32(0).u32(0).none().none().none().u32(0).u32(0).none();
	// Node b uses the second transform and the first rigid body. Each 1 followed by 0 is a list
	// with one entry, the first record of its table.
	expected.u32(1).str("b").u32(0).u32(1).none().none().none().u32(0).u32(1).u32(0).u32(1).u32(0).none();
	// The leading 0 is the current camera as a node index, here node a. The ten floats after it
	// are the ambient colour, the two fog distances and the fog colour.
	expected.u32(0).f32s({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).str("").str("");   // scene block
	expected.u8(0).u8(0).f32s({0, 0, 0, 0, 0, 0, 1, 1, 1}).str("").u8(1).u8(1).f32s({0, 0, 0, 1});
	// Built apart from the rest because the animation block is preceded by its length in bytes,
	// which has to be known first.
	Bytes anims;
	anims.u32(1).u32(0).u16(2).i64(0).i64(1000000000).u8(1);
	for (int i = 0; i < 10; ++i)
		anims.u32(0);
	// The clip index 0, then the frame duration of 50000000, which go leaves at its default, then
	// one node animation that pairs node 1 with clip 0.
	anims.u32(1).str("go").i64(0).i64(1000000000).u32(0).i64(50000000).u32(1).u32(1).u32(0);
	// The clip count and clip take 67 bytes, 40 of them the ten zero words of a clip without
	// tracks, and the scene animation part takes 48.
	ASSERT_EQ(anims.s.size(), 115u);
	expected.u32(115).raw(anims.s.data(), anims.s.size());
	expected.u32(1).str("k").str("v");
	EXPECT_EQ(FirstDifference(BytesOf(Save(scene)), expected.s), "same");
}

TEST_F(BinarySceneTest, NodesAloneWriteNeitherPhysicsNorScripts) {
	const Node n = scene.CreateNode("n");
	scene.SetNodeTransform(n.ref, scene.CreateTransform().ref);
	scene.SetNodeRigidBody(n.ref, scene.CreateRigidBody().ref);
	scene.SetNodeCollision(n.ref, 0, scene.CreateCollision());
	scene.SetNodeScript(n.ref, 0, scene.CreateScript("s.lua"));
	scene.SetScript(0, scene.CreateScript("level.lua"));
	Bytes expected;
	expected.header(LSSF_Nodes).u32(1).f32s({0, 0, 0, 0, 0, 0, 1, 1, 1}).none();
	expected.u32(0).u32(0).u32(0).u32(0); // cameras, objects, lights, instances
	// Without physics and scripts the node record itself is shorter: after the transform index
	// come camera, object, light and instance, with no field for the rigid body and no empty
	// lists. A reader therefore needs the header's flags to know the layout.
	expected.u32(1).u32(0).str("n").u32(0).u32(0).none().none().none().none();
	EXPECT_EQ(FirstDifference(BytesOf(Save(scene, LSSF_Nodes)), expected.s), "same");
}

// The tables follow the references, generation first: a record in slot 0 of generation 1 comes after one in
// slot 1 of generation 0, and the node records point at those positions.
TEST_F(BinarySceneTest, TablesAreInReferenceOrder) {
	// Uses slot 0 once and frees it, so the next transform gets slot 0 with generation 1 and the
	// one after it slot 1 with generation 0.
	scene.DestroyTransform(scene.CreateTransform().ref);
	const Transform first = scene.CreateTransform({10, 0, 0}, {0, 0, 0}, {1, 1, 1});
	const Transform second = scene.CreateTransform({20, 0, 0}, {0, 0, 0}, {1, 1, 1});
	ASSERT_EQ(SlotGen(first.ref), std::make_pair(0u, 1u));
	ASSERT_EQ(SlotGen(second.ref), std::make_pair(1u, 0u));
	const Node n0 = scene.CreateNode("n0"), n1 = scene.CreateNode("n1");
	scene.SetNodeTransform(n0.ref, first.ref);
	scene.SetNodeTransform(n1.ref, second.ref);
	Bytes expected;
	// The transform at x = 20 comes first although it was created second, so n0, which has the one
	// at x = 10, points at position 1 and n1 at position 0.
	expected.header(LSSF_Nodes).u32(2).f32s({20, 0, 0, 0, 0, 0, 1, 1, 1}).none();
	expected.f32s({10, 0, 0, 0, 0, 0, 1, 1, 1}).none().u32(0).u32(0).u32(0).u32(0);
	expected.u32(2).u32(0).str("n0").u32(0).u32(1).none().none().none().none();
	expected.u32(1).str("n1").u32(0).u32(0).none().none().none().none();
	EXPECT_EQ(FirstDifference(BytesOf(Save(scene, LSSF_Nodes)), expected.s), "same");
}

TEST_F(BinarySceneTest, EveryComponentKindRoundTrips) {
	qv_test::BuildEveryComponentScene(scene, resources);
	const Data saved = Save(scene);
	Scene loaded;
	ASSERT_TRUE(Load(loaded, saved));
	EXPECT_EQ(TakeLoadLines().size(), 1u);
	EXPECT_TRUE(TakeWarnings().empty());
	// Equal bytes after a second save cover the fields that the checks below do not read one by
	// one.
	EXPECT_EQ(FirstDifference(BytesOf(Save(loaded)), BytesOf(saved)), "same");

	const float pi = std::numbers::pi_v<float>;
	const Node root = loaded.GetNode("root"), child = loaded.GetNode("child"), lamp = loaded.GetNode("lamp"),
	           body = loaded.GetNode("body"), scripted = loaded.GetNode("scripted"), host = loaded.GetNode("host");
	// The view lists the loaded nodes in file order, while node_refs maps a node index of the file
	// to the node made for it.
	ASSERT_EQ(ctx.view.nodes, (std::vector<gen_ref>{root.ref, child.ref, lamp.ref, body.ref, scripted.ref, host.ref}));
	EXPECT_EQ(ctx.node_refs.at(3), body.ref);
	const TransformTRS trs = loaded.GetTransformTRS(loaded.GetNodeTransformRef(root.ref));
	// Exact comparison: angles such as pi and -pi / 2 have to come back as they were given, which
	// going through a matrix would not ensure.
	EXPECT_EQ(trs.rot.x, pi);
	EXPECT_EQ(trs.rot.y, -pi / 2);
	EXPECT_EQ(Parent(loaded, child.ref), root.ref);
	EXPECT_EQ(Parent(loaded, body.ref), InvalidNodeRef);
	EXPECT_EQ(loaded.GetCurrentCamera().ref, root.ref);
	EXPECT_EQ(loaded.GetCameraSize(loaded.GetNodeCameraRef(root.ref)), 12.f);
	EXPECT_TRUE(loaded.GetCameraIsOrthographic(loaded.GetNodeCameraRef(root.ref)));

	const gen_ref object = loaded.GetNodeObjectRef(child.ref);
	EXPECT_EQ(resources.models.GetName(loaded.GetObjectModel(object)), "models/box.qvm");
	ASSERT_EQ(loaded.GetObjectMaterialCount(object), 2u);
	EXPECT_EQ(loaded.GetObjectMaterialName(object, 0), "Body");
	EXPECT_EQ(loaded.GetObjectMaterialName(object, 1), "");
	const Material &material = loaded.GetObjectMaterial(object, 1);
	EXPECT_EQ(resources.programs.GetName(material.program), "core/flat");
	EXPECT_EQ(resources.textures.GetName(material.textures.at("uTexture").texture), "textures/mask.png");
	EXPECT_EQ(material.values.at("uDiffuse").value, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.f}));
	EXPECT_EQ(loaded.GetObjectBone(object, 0), root.ref);
	EXPECT_EQ(loaded.GetObjectBone(object, 1), child.ref);

	EXPECT_FALSE(lamp.IsEnabled());
	const gen_ref light = loaded.GetNodeLightRef(lamp.ref);
	EXPECT_EQ(loaded.GetLightType(light), LT_Spot);
	EXPECT_EQ(loaded.GetLightShadowType(light), LST_Map);
	EXPECT_EQ(loaded.GetLightPSSMSplit(light).w, 135.f);
	EXPECT_EQ(loaded.GetLightShadowFar(light), 50.f);

	const gen_ref rigid_body = loaded.GetNodeRigidBodyRef(body.ref);
	EXPECT_EQ(loaded.GetRigidBodyType(rigid_body), RBT_Kinematic);
	EXPECT_TRUE(loaded.GetRigidBodyContinuousCollisionDetection(rigid_body));
	// Compared with the source scene's own value and not with 0.8, so the check holds whatever
	// precision a rigid body keeps.
	EXPECT_EQ(loaded.GetRigidBodyFriction(rigid_body),
	          scene.GetRigidBodyFriction(scene.GetNodeRigidBodyRef(scene.GetNode("body").ref)));
	ASSERT_EQ(loaded.GetNodeCollisionCount(body.ref), 7u);
	// The fixture attaches one collision of each type in the order of the type numbers, so index
	// and type agree.
	for (size_t i = 0; i < 7; ++i)
		EXPECT_EQ(int(loaded.GetCollisionType(loaded.GetNodeCollisionRef(body.ref, i))), int(i));
	EXPECT_EQ(loaded.GetCollisionResource(loaded.GetNodeCollisionRef(body.ref, 6)), "physics/rock.bin");

	const gen_ref behaviour = loaded.GetNodeScriptRef(scripted.ref, 0);
	EXPECT_EQ(loaded.GetScriptPath(behaviour), "scripts/behaviour.lua");
	EXPECT_EQ(loaded.GetScriptParam(behaviour, "count").iv, -7);
	EXPECT_EQ(loaded.GetScriptParam(behaviour, "speed").fv, 2.5f);
	EXPECT_EQ(loaded.GetScriptParam(behaviour, "label").sv, "hello");
	EXPECT_TRUE(loaded.GetScriptParam(behaviour, "active").bv);
	EXPECT_EQ(loaded.GetScriptPath(loaded.GetNodeScriptRef(scripted.ref, 1)), "scripts/idle.lua");

	const gen_ref instance = loaded.GetNodeInstanceRef(host.ref);
	EXPECT_EQ(loaded.GetInstancePath(instance), "instance.scn");
	EXPECT_EQ(loaded.GetOnInstantiateAnim(instance), "open");
	EXPECT_EQ(loaded.GetOnInstantiateAnimLoopMode(instance), ALM_Loop);

	ASSERT_EQ(ctx.view.anims.size(), 2u);
	ASSERT_EQ(ctx.view.scene_anims.size(), 1u);
	const SceneAnim &open = SceneTestAccess::scene_anims(loaded)[ctx.view.scene_anims[0].idx];
	// The animation references belong to the loaded scene and are reached through the view, whose
	// clips stand in file order: the first is the plain clip, the second the one with tracks.
	EXPECT_EQ(open.anim, ctx.view.anims[0]);
	EXPECT_EQ(open.frame_duration, 40000000);
	ASSERT_EQ(open.node_anims.size(), 2u);
	EXPECT_EQ(open.node_anims[1].node, lamp.ref);
	EXPECT_EQ(open.node_anims[1].anim, ctx.view.anims[1]);
	const Anim &door = SceneTestAccess::anims(loaded)[ctx.view.anims[1].idx];
	EXPECT_EQ(door.t_start, -500);
	ASSERT_EQ(door.float_tracks.size(), 1u);
	ASSERT_EQ(door.float_tracks[0].keys.size(), 2u);
	EXPECT_EQ(door.float_tracks[0].keys[0].bias, -0.5f);
	EXPECT_EQ(door.bool_tracks.at(0).target, "Enable");

	EXPECT_EQ(loaded.environment.probe.parallax, 77);
	EXPECT_EQ(loaded.environment.probe.type, PT_Cube);
	EXPECT_EQ(loaded.environment.probe.trs.rot.y, pi);
	EXPECT_EQ(resources.textures.GetName(loaded.environment.brdf_map), "probe/brdf.dds");
	EXPECT_EQ(loaded.environment.fog_far, 500.f);
	EXPECT_FALSE(loaded.canvas.clear_z);
	EXPECT_EQ(loaded.canvas.color.b, 0.4f);
	EXPECT_EQ(loaded.GetValue("level"), "forest");
	// The world matrices of the file are ready.
	EXPECT_TRUE(qv_test::Near(loaded.GetNodeWorldMatrix(child.ref), loaded.ComputeNodeWorldMatrix(child.ref)));
	// Loading the scene also set up its instance, opening that file once.
	EXPECT_EQ(SceneFiles::Get().opened, std::vector<std::string>{"instance.scn"});
}

// Each header fault fails before anything changes, with its warning unless the load is silent.
TEST_F(BinarySceneTest, HeaderFaultsFailUntouched) {
	// A complete empty file of 33 bytes. The cases below differ from it in their first bytes, so
	// the header alone makes them fail.
	const std::string good = Bytes().header(0).u32(0).u32(0).u32(0).u32(0).u32(0).s;
	// The checks run in the order of the file. Three bytes are too few for the magic, four are the
	// magic without a marker, and seven end inside the version number, which counts as damaged
	// data. The versions on either side of the readable 10 and 11 are refused with their number in
	// the message.
	const struct {
		std::string bytes;
		const char *warning;
	} cases[] = {
	    {"QVFX" + good.substr(4), "Cannot load scene 'mem', invalid magic marker"},
	    {"QVF", "Cannot load scene 'mem', invalid magic marker"},
	    {"QVFF\x02" + good.substr(5), "Cannot load scene 'mem', invalid scene marker"},
	    {"QVFF", "Cannot load scene 'mem', invalid scene marker"},
	    {Bytes().header(0, 12).s + good.substr(13), "Cannot load scene 'mem', unsupported binary version 12"},
	    {Bytes().header(0, 9).s + good.substr(13), "Cannot load scene 'mem', unsupported binary version 9"},
	    {good.substr(0, 7), "Cannot load scene 'mem', damaged data"},
	};
	// Set to the opposite of its default, so the check after the loop would notice a load that
	// reset or overwrote the canvas.
	scene.canvas.clear_z = false;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.warning);
		// The 0 stands for a load that is not silent; the same data is then tried with each
		// silencing flag.
		for (uint32_t silent : {0u, Silent[0], Silent[1], Silent[2]}) {
			LoadSceneContext context;
			EXPECT_FALSE(Load(scene, c.bytes, LSSF_All | silent, &context));
			EXPECT_TRUE(Untouched(scene, context));
			EXPECT_EQ(TakeWarnings(), silent ? Warnings{} : Warnings{c.warning});
		}
	}
	EXPECT_FALSE(scene.canvas.clear_z);

	const qv_test::TempDir dir;
	const std::string missing = (dir.path / "missing.scn").string();
	EXPECT_FALSE(LoadSceneBinaryFromFile(missing.c_str(), scene, resources, pipeline, ctx, LSSF_All, false));
	EXPECT_EQ(TakeWarnings(), Warnings{"Cannot load scene '" + missing + "', invalid read handle"});
	// The silencing flags also cover a file that cannot be opened.
	EXPECT_FALSE(LoadSceneBinaryFromFile(missing.c_str(), scene, resources, pipeline, ctx, LSSF_QueueModelLoads, false));
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_TRUE(Untouched(scene, ctx));
}

TEST_F(BinarySceneTest, Version10RigidBodiesHaveSixBytes) {
	Bytes file;
	file.header(LSSF_Nodes | LSSF_Physics, 10).u32(0).u32(0).u32(0).u32(0);
	// The type and five more bytes for each body. If the reader took seven, the second body would
	// start one byte late and everything after it would be misread.
	file.u32(2).u8(2).u8(10).u8(20).u8(30).u8(40).u8(50).u8(1).u8(1).u8(1).u8(1).u8(1).u8(1);
	file.u32(0).u32(0);
	// The node points at body 1, the second one, so its type shows that the first was stepped over
	// correctly: the type bytes are 2 and 1. Its index 7 in the file need not match a slot in the
	// scene.
	file.u32(1).u32(7).str("n").u32(0).none().none().none().none().u32(1).u32(0).none();
	ASSERT_TRUE(Load(scene, file.s));
	TakeLoadLines();
	const gen_ref rigid_body = scene.GetNodeRigidBodyRef(scene.GetNode("n").ref);
	EXPECT_EQ(scene.GetRigidBodyType(rigid_body), RBT_Kinematic);
	EXPECT_FALSE(scene.GetRigidBodyContinuousCollisionDetection(rigid_body));
	// Two rigid bodies and the node.
	EXPECT_EQ(SceneTestAccess::item_count(scene), 3u);
	EXPECT_TRUE(TakeWarnings().empty());
}

// The reader creates every component, node, physics and script entry the file holds whatever the load flags;
// the flags choose among the scene block, the current camera, the animations and the key/values.
TEST_F(BinarySceneTest, LoadFlagsChooseTheBlocks) {
	Scene source;
	qv_test::BuildEveryComponentScene(source, resources);
	const Data all = Save(source);
	// The current camera is taken from the file only when both the scene block and the nodes are
	// asked for, which is what sets the first two rows apart.
	const struct {
		uint32_t flags;
		bool environment, camera, anims, key_values;
	} cases[] = {
	    {LSSF_Scene, true, false, false, false},         {LSSF_Scene | LSSF_Nodes, true, true, false, false},
	    {LSSF_Anims, false, false, true, false},         {LSSF_KeyValues, false, false, false, true},
	    {LSSF_Physics | LSSF_Scripts, false, false, false, false}, {LSSF_All, true, true, true, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.flags);
		Scene into;
		// The target has a current camera of its own beforehand, so a camera that was kept can be
		// told from one that was replaced. This node is not part of the load's view, which still
		// counts 6.
		const Node camera = into.CreateNode("camera");
		into.SetCurrentCamera(camera);
		LoadSceneContext context;
		EXPECT_TRUE(Load(into, BytesOf(all), c.flags, &context));
		EXPECT_EQ(TakeLoadLines().size(), 1u);
		EXPECT_TRUE(TakeWarnings().empty());
		EXPECT_EQ(context.view.nodes.size(), 6u);
		EXPECT_EQ(into.GetScriptRefs().size(), 2u);
		EXPECT_EQ(into.GetNodeCollisionCount(into.GetNode("body").ref), 7u);
		EXPECT_NE(into.GetNodeRigidBodyRef(into.GetNode("body").ref), InvalidComponentRef);
		// 77 and a canvas that does not clear its depth come from the file; 0 and true are the
		// defaults of a fresh scene.
		EXPECT_EQ(into.environment.probe.parallax, c.environment ? 77 : 0);
		EXPECT_EQ(into.canvas.clear_z, !c.environment);
		EXPECT_EQ(into.GetCurrentCamera().ref, c.camera ? into.GetNode("root").ref : camera.ref);
		EXPECT_EQ(context.view.anims.size(), c.anims ? 2u : 0u);
		EXPECT_EQ(context.view.scene_anims.size(), c.anims ? 1u : 0u);
		EXPECT_EQ(into.GetKeys().size(), c.key_values ? 2u : 0u);
	}
}

// The file keeps no list of the scene's own scripts: they are saved in the script table with the scene block
// and load as scripts no list names.
TEST_F(BinarySceneTest, SceneLevelScriptsGoToTheTable) {
	scene.SetScript(0, scene.CreateScript("level.lua"));
	const std::string without_scene = BytesOf(Save(scene, LSSF_Nodes | LSSF_Scripts));
	// Seven empty tables: with the scene flag left out, the scene's own script does not reach the
	// script table.
	EXPECT_EQ(without_scene, Bytes().header(LSSF_Nodes | LSSF_Scripts).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).s);
	Scene loaded;
	ASSERT_TRUE(Load(loaded, Save(scene, LSSF_Nodes | LSSF_Scripts | LSSF_Scene)));
	ASSERT_EQ(loaded.GetScriptRefs().size(), 1u);
	EXPECT_EQ(loaded.GetScriptPath(loaded.GetScriptRefs()[0]), "level.lua");
	// The script exists in the scene, but the scene's own list stays empty.
	EXPECT_EQ(loaded.GetScriptCount(), 0u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(BinarySceneTest, CurrentCamera) {
	const Node camera = scene.CreateNode("camera");
	scene.SetCurrentCamera(camera);
	// Without nodes the file has no camera field: the scene's camera stays.
	const std::string scene_only = BytesOf(Save(scene, LSSF_Scene));
	// 33 bytes as with no flags at all, then the scene block: 40 for the ten floats, 2 for each of
	// three empty strings, 38 for two bytes and nine floats, and 18 for two bytes and four floats.
	// Together that is 135; a camera index would add 4.
	EXPECT_EQ(scene_only.size(), 33u + 40 + 2 + 2 + 38 + 2 + 18);
	Scene into;
	const Node kept = into.CreateNode("kept");
	into.SetCurrentCamera(kept);
	EXPECT_TRUE(Load(into, scene_only));
	EXPECT_EQ(into.GetCurrentCamera().ref, kept.ref);

	// A camera an instance made is not saved: the index names no node of the file.
	SceneTestAccess::nodes(scene)[camera.ref.idx].flags |= NF_Instantiated;
	const Data instanced = Save(scene, LSSF_Nodes | LSSF_Scene);
	Scene other;
	other.SetCurrentCamera(other.CreateNode("before"));
	EXPECT_TRUE(Load(other, instanced));
	// An index without a node record clears the camera that the target had, and the load enters
	// that index in node_refs as an invalid node.
	EXPECT_EQ(other.GetCurrentCamera().ref, InvalidNodeRef);
	EXPECT_EQ(ctx.node_refs.size(), 1u);
	EXPECT_EQ(ctx.node_refs.at(camera.ref.idx), InvalidNodeRef);
	EXPECT_TRUE(ctx.view.nodes.empty());

	// A destroyed camera is no camera: its slot, taken by another node, is not named.
	SceneTestAccess::nodes(scene)[camera.ref.idx].flags = 0;
	scene.DestroyNode(camera.ref);
	scene.CreateNode("reuses the slot");
	const Data stale = Save(scene, LSSF_Nodes | LSSF_Scene);
	Scene third;
	const Node before = third.CreateNode("before");
	third.SetCurrentCamera(before);
	EXPECT_TRUE(Load(third, stale));
	// A file that names no camera leaves the target's own in place, unlike the index without a
	// node above.
	EXPECT_EQ(third.GetCurrentCamera().ref, before.ref);
	EXPECT_EQ(TakeLoadLines().size(), 3u);
}

TEST_F(BinarySceneTest, LoadTimeIsLoggedUnlessSilent) {
	const std::string empty = BytesOf(Save(scene));
	EXPECT_TRUE(Load(scene, empty, LSSF_All, nullptr, "level.scn"));
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, LL_Normal);
	EXPECT_TRUE(lines[0].msg.starts_with("Load scene 'level.scn' took ")) << lines[0].msg;
	EXPECT_TRUE(lines[0].msg.ends_with(" ms")) << lines[0].msg;
	lines.clear();
	for (uint32_t silent : Silent)
		EXPECT_TRUE(Load(scene, empty, LSSF_All | silent));
	EXPECT_TRUE(lines.empty());
	// Leaving resources alone does not silence a load: its time line is still logged.
	EXPECT_TRUE(Load(scene, empty, LSSF_All | LSSF_DoNotLoadResources));
	EXPECT_EQ(TakeLoadLines().size(), 1u);
}

// Sections a node file does not hold are not read at all: the bytes after the header are exactly the tables.
TEST_F(BinarySceneTest, FilesAndBuffers) {
	qv_test::BuildEveryComponentScene(scene, resources);
	const qv_test::TempDir dir;
	const std::string path = (dir.path / "level.scn").string();
	ASSERT_TRUE(SaveSceneBinaryToFile(path.c_str(), scene, resources, LSSF_All, false));
	// Saving into a directory that does not exist returns false and logs no warning.
	EXPECT_FALSE(SaveSceneBinaryToFile((dir.path / "no/such/dir.scn").string().c_str(), scene, resources, LSSF_All,
	                                   false));
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_TRUE(IsBinarySceneFile(path.c_str()));
	Scene from_file, any_form;
	ASSERT_TRUE(LoadSceneBinaryFromFile(path.c_str(), from_file, resources, pipeline, ctx, LSSF_All, false));
	LoadSceneContext second;
	// The general loader tells a binary file by its content and hands it to the same reader, so
	// both scenes have to save to the same bytes.
	ASSERT_TRUE(LoadSceneFromFile(path.c_str(), any_form, resources, pipeline, second, LSSF_All));
	EXPECT_EQ(FirstDifference(BytesOf(Save(from_file)), BytesOf(Save(scene))), "same");
	EXPECT_EQ(FirstDifference(BytesOf(Save(any_form)), BytesOf(Save(scene))), "same");
	EXPECT_TRUE(TakeWarnings().empty());

	// A scene saved into the middle of a buffer overwrites from the cursor and loads from there.
	Data buffer;
	buffer.Write("0123456789", 10);
	// The first four digits stay, and the scene replaces the other six and grows the buffer to
	// wherever it ends.
	buffer.SetCursor(4);
	ASSERT_TRUE(SaveSceneBinaryToData(buffer, scene, resources, LSSF_Nodes, false));
	const size_t end = buffer.GetCursor();
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(buffer.GetData()), 8), "0123QVFF");
	EXPECT_EQ(buffer.GetSize(), end);
	// Saving left the cursor behind the scene, and loading starts at the cursor, so it has to go
	// back to the scene's first byte.
	buffer.SetCursor(4);
	Scene from_data;
	EXPECT_TRUE(LoadSceneBinaryFromData(buffer, "mid", from_data, g_data_reader, qv_test::kSceneFiles, resources,
	                                    pipeline, ctx, LSSF_All, false));
	EXPECT_EQ(buffer.GetCursor(), end);
	EXPECT_EQ(from_data.GetAllNodeCount(), 6u);
	Data small;
	small.Write("0123456789012345678901234567890123456789", 40);
	small.SetCursor(0);
	SaveSceneBinaryToData(small, Scene(), resources, 0, false);
	// Saving over a longer buffer does not shorten it: 33 bytes are replaced and the last 7 of the
	// 40 remain.
	EXPECT_EQ(small.GetSize(), 40u);
	EXPECT_EQ(small.GetCursor(), 33u);
}

TEST_F(BinarySceneTest, Recognition) {
	const qv_test::TempDir dir;
	const auto file = [&](const std::string &name, const std::string &bytes) {
		const std::string path = (dir.path / name).string();
		// The stream is a temporary, closed at the end of this statement, so the content is on
		// disk before the path is used. Binary mode keeps the bytes as they are.
		std::ofstream(path, std::ios::binary) << bytes;
		return path;
	};
	EXPECT_FALSE(IsBinarySceneFile(file("short", "QVF").c_str()));
	EXPECT_FALSE(IsBinarySceneFile(file("text", "{\"nodes\": []}").c_str()));
	EXPECT_TRUE(IsBinarySceneFile(file("magic", "QVFF").c_str()));
	// Recognition looks at the four magic bytes alone, so an unsupported version and an unknown
	// marker both pass here and are refused by the loader later.
	EXPECT_TRUE(IsBinarySceneFile(file("v12", Bytes().header(0, 12).s).c_str()));
	EXPECT_TRUE(IsBinarySceneFile(file("model", "QVFF\x20rest").c_str()));
	EXPECT_FALSE(IsBinarySceneFile((dir.path / "missing").string().c_str()));

	// The position is where it was after the peek.
	const std::string bytes = "QVFF\x01....";
	const Data data(bytes.data(), bytes.size());
	// The cursor stands behind the magic, so the answer below also shows that the check looks at
	// the start of the data and not at the cursor.
	data.SetCursor(5);
	EXPECT_TRUE(StartsWithBinarySceneMagic(g_data_reader, DataReadHandle(data)));
	EXPECT_EQ(data.GetCursor(), 5u);

	// A text starting with the magic is a binary scene with a bad marker.
	const std::string json_text = file("looks.json", "QVFF: {\"nodes\": []}");
	EXPECT_FALSE(LoadSceneFromFile(json_text.c_str(), scene, resources, pipeline, ctx, LSSF_All));
	EXPECT_EQ(TakeWarnings(), Warnings{"Cannot load scene '" + json_text + "', invalid scene marker"});
}

// One binary file per link of a chain a -> b -> c -> d -> e -> f, each a node hosting the next.
TEST_F(BinarySceneTest, InstancesLoadFourLevelsDeep) {
	const char *names[] = {"a", "b", "c", "d", "e", "f"};
	for (int i = 0; i < 5; ++i) {
		Scene file;
		const Node node = file.CreateNode(names[i]);
		// The node needs a transform because instance content is parented through transforms,
		// which is checked further down.
		file.SetNodeTransform(node.ref, file.CreateTransform().ref);
		// The fifth file names "f", which is not in the table. It would show among the opened
		// files if the loader tried to go one level further.
		file.SetNodeInstance(node.ref, file.CreateInstance(names[i + 1]).ref);
		File(names[i], Save(file));
	}
	const std::string a = SceneFiles::Get().texts["a"];
	ASSERT_TRUE(Load(scene, a));
	// The outer file came as bytes, so b to e are the four nested levels. The instance in e is
	// left alone, without a warning.
	EXPECT_EQ(SceneFiles::Get().opened, (std::vector<std::string>{"b", "c", "d", "e"}));
	for (const char *name : {"a", "b", "c", "d", "e"})
		EXPECT_TRUE(scene.GetNode(name).IsValid()) << name;
	EXPECT_EQ(scene.GetAllNodeCount(), 5u);
	// The caller's view holds only the outer file's node; nested content belongs to the view of
	// the node that hosts it.
	EXPECT_EQ(ctx.view.nodes.size(), 1u);
	const gen_ref b = scene.GetNodeInstanceSceneView(scene.GetNode("a").ref).nodes.at(0);
	EXPECT_EQ(scene.GetNodeName(b), "b");
	EXPECT_EQ(Parent(scene, b), scene.GetNode("a").ref);
	EXPECT_TRUE(scene.GetNodeFlags(b) & NF_Instantiated);
	EXPECT_EQ(TakeLoadLines().size(), 5u);

	Scene unset;
	SceneFiles::Get().opened.clear();
	// Without resources, instances are not set up, so only the node of the file itself is created.
	ASSERT_TRUE(Load(unset, a, LSSF_All | LSSF_DoNotLoadResources));
	EXPECT_TRUE(SceneFiles::Get().opened.empty());
	EXPECT_EQ(unset.GetAllNodeCount(), 1u);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(BinarySceneTest, NodeBudgetHoldsForASelfInstancingFile) {
	Scene self;
	// With 1000 plain nodes and 32 that instance the same file, each setup adds 1032 nodes and 32
	// more hosts. Three levels alone would be 1 + 32 + 1024 = 1057 files, or 1090824 nodes, so the
	// limit is reached before the depth ends the nesting.
	for (int i = 0; i < 1000; ++i)
		self.CreateNode("n");
	for (int i = 0; i < 32; ++i)
		self.SetNodeInstance(self.CreateNode("h").ref, self.CreateInstance("self").ref);
	File("self", Save(self, LSSF_Nodes));

	const Node host = scene.CreateNode("host");
	scene.SetNodeInstance(host.ref, scene.CreateInstance("self").ref);
	// The queueing flag silences the time lines of the many nested loads; the warning about the
	// limit is logged all the same.
	EXPECT_TRUE(scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline,
	                                    LSSF_Nodes | LSSF_QueueTextureLoads, 1));
	// The host itself was there before and is not counted.
	const size_t created = scene.GetAllNodeCount() - 1;
	EXPECT_GE(created, 1000000u);
	// The limit is looked at between files and not within one: a file begun at 999999 nodes is
	// still finished, which gives 999999 + 1032 = 1001031.
	EXPECT_LE(created, 1001031u);
	// The host's own file is complete; what is left out lies deeper.
	EXPECT_EQ(scene.GetNodeInstanceSceneView(host.ref).nodes.size(), 1032u);
	EXPECT_EQ(TakeWarnings(),
	          Warnings{"Instance 'self' stopped at 1000000 nodes, its further nested instances are not set up"});
}

// A nested load that fails after creating nodes keeps them in the host's view, marked and parented, so that
// destroying the instance removes them.
TEST_F(BinarySceneTest, FailedNestedLoadKeepsItsView) {
	Scene file;
	for (const char *name : {"first", "second"})
		file.SetNodeTransform(file.CreateNode(name).ref, file.CreateTransform().ref);
	const std::string whole = BytesOf(Save(file, LSSF_Nodes));
	// The last field of the last node record is a 4-byte index. Without its last 3 bytes the
	// second node cannot be read, while the first is already made.
	SceneFiles::Get().texts["cut"] = whole.substr(0, whole.size() - 3);
	// 13 bytes of header, the transform count and 3 bytes of the first float: the load fails
	// before there is any node.
	SceneFiles::Get().texts["nothing"] = whole.substr(0, 20);

	const Node host = scene.CreateNode("host");
	scene.SetNodeTransform(host.ref, scene.CreateTransform().ref);
	scene.SetNodeInstance(host.ref, scene.CreateInstance("cut").ref);
	EXPECT_FALSE(scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35, 1));
	EXPECT_EQ(TakeWarnings(), Warnings{"Cannot load scene 'cut', damaged data"});
	const SceneView &view = scene.GetNodeInstanceSceneView(host.ref);
	ASSERT_EQ(view.nodes.size(), 1u);
	EXPECT_EQ(scene.GetNodeName(view.nodes[0]), "first");
	EXPECT_TRUE(scene.GetNodeFlags(view.nodes[0]) & NF_Instantiated);
	EXPECT_EQ(Parent(scene, view.nodes[0]), host.ref);
	scene.NodeDestroyInstance(host.ref);
	// Only the host is left, so the node of the failed load went with the instance.
	EXPECT_EQ(scene.GetAllNodeCount(), 1u);

	// A load that made nothing leaves no view.
	scene.SetInstancePath(scene.GetNodeInstanceRef(host.ref), "nothing");
	EXPECT_FALSE(scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35, 1));
	EXPECT_EQ(TakeWarnings(), Warnings{"Cannot load scene 'nothing', damaged data"});
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(host.ref));
	TakeLoadLines();
}

// Two files into one context: the second's parents, bones, camera and node animations resolve through its own
// nodes, never through entries the first left in the map.
TEST_F(BinarySceneTest, ReferencesResolveThroughThisLoadOnly) {
	Scene first;
	// Three nodes fill indices 0, 1 and 2 of the shared map, so every node index of the second
	// scene is already taken there.
	for (int i = 0; i < 3; ++i)
		first.CreateNode("first");
	Scene second;
	const Node orphan = second.CreateNode("orphan"), gone = second.CreateNode("gone"), kept = second.CreateNode("kept");
	second.SetNodeTransform(orphan.ref, second.CreateTransform({0, 0, 0}, {0, 0, 0}, {1, 1, 1}, gone.ref).ref);
	second.SetNodeTransform(kept.ref, second.CreateTransform({0, 0, 0}, {0, 0, 0}, {1, 1, 1}, orphan.ref).ref);
	const Object object = second.CreateObject();
	second.SetObjectBoneCount(object.ref, 2);
	second.SetObjectBone(object.ref, 0, gone.ref);
	second.SetObjectBone(object.ref, 1, kept.ref);
	second.SetNodeObject(orphan.ref, object.ref);
	SceneAnim anim;
	anim.name = "a";
	anim.anim = second.AddAnim({});
	anim.node_anims = {{gone.ref, anim.anim}, {kept.ref, anim.anim}};
	second.AddSceneAnim(anim);
	// The node "gone" is still alive in its scene but is not saved, although a parent, a bone and
	// a node animation refer to it.
	const std::vector<gen_ref> saved{orphan.ref, kept.ref}; // gone, slot 1, stays out
	Data data;
	second.Save_binary(g_data_writer, DataWriteHandle(data), resources, LSSF_All, &saved);

	EXPECT_TRUE(Load(scene, Save(first)));
	const std::vector<gen_ref> first_nodes = ctx.view.nodes;
	EXPECT_TRUE(Load(scene, data));
	ASSERT_EQ(ctx.view.nodes.size(), 5u);
	EXPECT_TRUE(std::equal(first_nodes.begin(), first_nodes.end(), ctx.view.nodes.begin()));
	const gen_ref loaded_orphan = ctx.view.nodes[3], loaded_kept = ctx.view.nodes[4];
	EXPECT_EQ(ctx.node_refs.at(1), first_nodes[1]); // the map keeps the first load's entry for index 1
	EXPECT_EQ(ctx.node_refs.at(0), loaded_orphan);  // and takes the second's for the indices it holds
	// Had the parent been looked up in the shared map, index 1 would have given a node of the
	// first file.
	EXPECT_EQ(Parent(scene, loaded_orphan), InvalidNodeRef);
	EXPECT_EQ(Parent(scene, loaded_kept), loaded_orphan);
	const gen_ref loaded_object = scene.GetNodeObjectRef(loaded_orphan);
	EXPECT_EQ(scene.GetObjectBone(loaded_object, 0), InvalidNodeRef);
	EXPECT_EQ(scene.GetObjectBone(loaded_object, 1), loaded_kept);
	const SceneAnim &loaded_anim = SceneTestAccess::scene_anims(scene)[ctx.view.scene_anims.at(0).idx];
	// The node animation for the absent node is dropped; it is not kept with an invalid reference.
	ASSERT_EQ(loaded_anim.node_anims.size(), 1u);
	EXPECT_EQ(loaded_anim.node_anims[0].node, loaded_kept);
	TakeLoadLines();
}

// A reference to a node that is gone is saved as none: its slot, taken by another node, would otherwise name
// that node once loaded.
TEST_F(BinarySceneTest, ReferencesToGoneNodesAreSavedAsNone) {
	const Node parent = scene.CreateNode("parent");
	const Node child = scene.CreateNode("child");
	scene.SetNodeTransform(child.ref, scene.CreateTransform({0, 0, 0}, {0, 0, 0}, {1, 1, 1}, parent.ref).ref);
	const Object object = scene.CreateObject();
	scene.SetObjectBoneCount(object.ref, 1);
	scene.SetObjectBone(object.ref, 0, parent.ref);
	scene.SetNodeObject(child.ref, object.ref);
	scene.DestroyNode(parent.ref);
	const Node other = scene.CreateNode("other");
	// The test depends on the slot being reused. With another slot the old index would name nobody
	// and the checks below would prove nothing.
	ASSERT_EQ(other.ref.idx, parent.ref.idx);
	Scene loaded;
	ASSERT_TRUE(Load(loaded, Save(scene)));
	const gen_ref loaded_child = loaded.GetNode("child").ref;
	EXPECT_EQ(Parent(loaded, loaded_child), InvalidNodeRef);
	EXPECT_EQ(loaded.GetObjectBone(loaded.GetNodeObjectRef(loaded_child), 0), InvalidNodeRef);
	TakeLoadLines();
}

// A u16 count cannot say 65,536: the record keeps 65,535 and stays readable, and so does what follows it.
TEST_F(BinarySceneTest, CountsBeyondSixteenBitsAreCut) {
	const Node n = scene.CreateNode("n");
	const Object object = scene.CreateObject();
	// One more than a 16-bit count can hold; stored as it is, 65536 would wrap round to 0.
	scene.SetObjectMaterialCount(object.ref, 65536);
	scene.SetObjectBoneCount(object.ref, 65536);
	scene.SetNodeObject(n.ref, object.ref);
	// The light table follows the objects in the file, so reading this light's 9 back below shows
	// that the reader was still in step after the cut record.
	scene.SetNodeLight(n.ref, scene.CreateSpotLight(1, 0.1f, 0.2f, Color::White, 1, Color::White, 1, 0, LST_None, 0,
	                                                0.1f, 9.f)
	                              .ref);
	const Script script = scene.CreateScript("s.lua");
	// Starting at 100000 gives 65536 different names, all six characters long.
	for (int i = 0; i < 65536; ++i)
		scene.SetScriptParam(script.ref, std::to_string(100000 + i), {});
	scene.SetNodeScript(n.ref, 0, script);
	const Data saved = Save(scene, LSSF_Nodes | LSSF_Scripts);
	// One warning for the object although both its materials and its bones were cut, and one for
	// the script.
	EXPECT_EQ(TakeWarnings(), (Warnings{"Object record cut to 65535 materials or bones",
	                                    "Script record cut to 65535 parameters"}));
	Scene loaded;
	ASSERT_TRUE(Load(loaded, BytesOf(saved), LSSF_All | LSSF_DoNotLoadResources));
	const gen_ref node = loaded.GetNode("n").ref;
	EXPECT_EQ(loaded.GetObjectMaterialCount(loaded.GetNodeObjectRef(node)), 65535u);
	EXPECT_EQ(loaded.GetObjectBoneCount(loaded.GetNodeObjectRef(node)), 65535u);
	EXPECT_EQ(loaded.GetScriptParams(loaded.GetNodeScriptRef(node, 0)).size(), 65535u);
	EXPECT_EQ(loaded.GetLightShadowFar(loaded.GetNodeLightRef(node)), 9.f);
	EXPECT_TRUE(TakeWarnings().empty());
	TakeLoadLines();
}

} // namespace
