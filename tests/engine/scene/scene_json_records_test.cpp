// The record objects of the JSON scene document and the names of the scene's enumerations.
#include "engine/scene/scene_fixture.h"

#include "engine/render/pipeline_program.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene_load_json.h"
#include "support/json_exception.h"
#include "support/no_files.h"

#include <cmath>

namespace {

using qv::json;
using qv::Scene;
using qv_test::JsonExceptionId;
using qv_test::kNoFiles;

// Checks the JSON form of single scene records, without building a scene. Records are filled by
// hand or loaded from literal text, saved again, and compared with the expected document or field
// values; damaged text must raise a given library exception. Saved and Loaded serve the records
// that need nothing but JSON, while object records go through a fixture that owns the resource
// caches their names resolve in. Node references are compared as index and generation, because a
// loaded reference carries the document's index and a placeholder generation.
std::pair<uint32_t, uint32_t> SlotGen(qv::gen_ref ref) { return {ref.idx, ref.gen}; }

// The document starts as null and holds only what SaveComponent puts there, so comparing the
// result with a whole literal also catches members that should not have been written.
template <typename Record> json Saved(const Record &record) {
	json j;
	qv::SaveComponent(&record, j);
	return j;
}

// The record starts default-constructed, so members the document leaves out show their defaults.
// An exception passes through and the half-read record is lost; a test that wants to inspect it
// has to call LoadComponent itself.
template <typename Record> Record Loaded(const json &j) {
	Record record;
	qv::LoadComponent(&record, j);
	return record;
}

// Each row pairs the JSON written for a value with the value read back from its name, so a name
// that works in one direction only is caught.
TEST(SceneJsonNames, EveryEnumerationBothWaysAndUnknownsAsTheFirstPair) {
	const struct {
		json written;
		int read;
	} rows[] = {
	    {json(qv::PT_Sphere), json("sphere").get<qv::ProbeType>()},
	    {json(qv::PT_Cube), json("cube").get<qv::ProbeType>()},
	    {json(qv::LT_Point), json("point").get<qv::LightType>()},
	    {json(qv::LT_Spot), json("spot").get<qv::LightType>()},
	    {json(qv::LT_Linear), json("linear").get<qv::LightType>()},
	    {json(qv::LST_None), json("none").get<qv::LightShadowType>()},
	    {json(qv::LST_Map), json("map").get<qv::LightShadowType>()},
	    {json(qv::RBT_Dynamic), json("dynamic").get<qv::RigidBodyType>()},
	    {json(qv::RBT_Kinematic), json("kinematic").get<qv::RigidBodyType>()},
	    {json(qv::RBT_Static), json("static").get<qv::RigidBodyType>()},
	    {json(qv::CT_Sphere), json("sphere").get<qv::CollisionType>()},
	    {json(qv::CT_Cube), json("cube").get<qv::CollisionType>()},
	    {json(qv::CT_Cone), json("cone").get<qv::CollisionType>()},
	    {json(qv::CT_Capsule), json("capsule").get<qv::CollisionType>()},
	    {json(qv::CT_Cylinder), json("cylinder").get<qv::CollisionType>()},
	    {json(qv::CT_Mesh), json("mesh").get<qv::CollisionType>()},
	    {json(qv::CollisionType(6)), json("mesh_convex").get<qv::CollisionType>()},
	    {json(qv::ALM_Once), json("none").get<qv::AnimLoopMode>()},
	    {json(qv::ALM_Infinite), json("infinite").get<qv::AnimLoopMode>()},
	    {json(qv::ALM_Loop), json("loop").get<qv::AnimLoopMode>()},
	};
	// Parallel to rows, as is the list of values below: row 16 writes CollisionType(6), names[16]
	// is "mesh_convex" and values[16] is 6. The loop is bounded by the rows alone, so a new row
	// needs an entry at the same position in both lists, or they are read past their end.
	const char *names[] = {"sphere", "cube",     "point", "spot", "linear",   "none",        "map",
	                       "dynamic", "kinematic", "static", "sphere", "cube", "cone",       "capsule",
	                       "cylinder", "mesh",   "mesh_convex", "none", "infinite", "loop"};
	const int values[] = {0, 1, 0, 1, 2, 0, 1, 0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2};
	for (size_t i = 0; i < std::size(rows); ++i) {
		EXPECT_EQ(rows[i].written, names[i]) << i;
		EXPECT_EQ(rows[i].read, values[i]) << i;
	}

	// Values without a name write the first name; names without a value (other case, other kinds) read as
	// the first value.
	EXPECT_EQ(json(qv::LightType(7)), "point");
	EXPECT_EQ(json(qv::CollisionType(7)), "sphere");
	EXPECT_EQ(json(qv::AnimLoopMode(7)), "none");
	EXPECT_EQ(json(qv::RigidBodyType(200)), "dynamic");
	// Near misses on purpose. The number 1 is the value of cube, spot and kinematic but is not
	// accepted in place of the name, "once" resembles the enumerator ALM_Once whose written name
	// is "none", and the array holds a valid name one level too deep.
	for (const json &unknown : {json("Cube"), json("Loop"), json(7), json(1), json(nullptr), json("once"),
	                            json::array({"cube"})}) {
		EXPECT_EQ(unknown.get<qv::ProbeType>(), qv::PT_Sphere) << unknown;
		EXPECT_EQ(unknown.get<qv::LightType>(), qv::LT_Point) << unknown;
		EXPECT_EQ(unknown.get<qv::LightShadowType>(), qv::LST_None) << unknown;
		EXPECT_EQ(unknown.get<qv::RigidBodyType>(), qv::RBT_Dynamic) << unknown;
		EXPECT_EQ(unknown.get<qv::CollisionType>(), qv::CT_Sphere) << unknown;
		EXPECT_EQ(unknown.get<qv::AnimLoopMode>(), qv::ALM_Once) << unknown;
	}
}

// Rotations are radians in the record and degrees in the document, so both conversions are pinned
// here. A quarter turn survives exactly: pi / 2 is written as 90.0 and read back as the same
// float.
TEST(SceneJsonRecords, TransformsWriteDegreesAndKeepTheSavedParentIndex) {
	Scene::Transform_ t;
	t.pos = {1.f, 2.f, 3.f};
	t.rot = {0.f, qv::Pi / 2.f, 0.f};
	EXPECT_EQ(Saved(t), json::parse(R"({"parent": null, "pos": [1.0, 2.0, 3.0], "rot": [0.0, 90.0, 0.0],
	                                    "scl": [1.0, 1.0, 1.0]})"));
	EXPECT_EQ(Loaded<Scene::Transform_>(Saved(t)).rot.y, qv::Pi / 2.f);

	// One radian is one unit in the last place short of 180/pi each way.
	t.rot = {1.f, -qv::Pi, 0.f};
	// Only the index 7 reaches the document. Generation 3 is dropped, so the loaded reference
	// comes back with generation 0xFFFFFFFF instead.
	t.parent = {7, 3};
	const json written = Saved(t);
	// Floats between 32 and 64 are 2^-18 apart, about 0.0000038, so the exact value tells this
	// result from its upper neighbour, 57.29578018. Reading it back gives 0.99999994, the float
	// just below 1.
	EXPECT_EQ(written["rot"][0].get<double>(), 57.2957763671875);
	EXPECT_EQ(written["parent"], 7);
	const Scene::Transform_ read = Loaded<Scene::Transform_>(written);
	EXPECT_EQ(read.rot.x, 0.99999994f);
	EXPECT_EQ(read.rot.y, -qv::Pi);
	EXPECT_EQ(SlotGen(read.parent), std::make_pair(7u, 0xFFFFFFFFu)); // translated later
	// A null parent means no parent, but the member itself has to be there: the damaged records
	// below include a transform without it, which raises 403.
	EXPECT_EQ(Loaded<Scene::Transform_>(json::parse(R"({"pos": [0, 0, 0], "rot": [0, 0, 0], "scl": [1, 1, 1],
	                                                    "parent": null})"))
	              .parent,
	          qv::InvalidNodeRef);
}

TEST(SceneJsonRecords, CamerasTakeEachMemberOnlyWhenPresent) {
	// An empty object is a valid camera, so this reads the defaults.
	const Scene::Camera_ defaults = Loaded<Scene::Camera_>(json::object());
	EXPECT_EQ(defaults.znear, 0.01f);
	EXPECT_EQ(defaults.zfar, 1000.f);
	EXPECT_EQ(defaults.fov, 0.6981317f);
	EXPECT_FALSE(defaults.ortho);
	EXPECT_EQ(defaults.size, 1.f);

	Scene::Camera_ camera;
	camera.znear = 0.5f;
	camera.zfar = 20.f;
	camera.fov = 1.f;
	camera.ortho = true;
	camera.size = 3.f;
	// Set to something other than its default so that the loss is visible: the written document
	// has no such member and the loaded camera has 0 again.
	camera.center_offset = {1.f, 1.f};
	const json written = Saved(camera);
	EXPECT_EQ(written, json::parse(R"({"zrange": {"znear": 0.5, "zfar": 20.0}, "fov": 1.0, "ortho": true,
	                                   "size": 3.0})"));
	const Scene::Camera_ read = Loaded<Scene::Camera_>(written);
	EXPECT_EQ(read.znear, 0.5f);
	EXPECT_EQ(read.zfar, 20.f);
	EXPECT_TRUE(read.ortho);
	EXPECT_EQ(read.center_offset.x, 0.f); // not part of the record

	// js_at_safe: only an object holding the member changes the value.
	float f = 5.f;
	qv::js_at_safe(json(3), "fov", f);
	qv::js_at_safe(json::object(), "fov", f);
	EXPECT_EQ(f, 5.f);
	// The library converts a boolean to a float, true giving 1, but refuses a number where a bool
	// is wanted. The next check therefore expects type error 302 for the value 1.
	qv::js_at_safe(json{{"fov", true}}, "fov", f);
	EXPECT_EQ(f, 1.f);
	bool b = false;
	EXPECT_EQ(JsonExceptionId([&] { qv::js_at_safe(json{{"on", 1}}, "on", b); }), 302);
	EXPECT_EQ(json(qv::CameraZRange{0.25f, 2.f}), json::parse(R"({"znear": 0.25, "zfar": 2.0})"));
}

// Object records name models and materials, so loading one needs resource caches as well as the
// JSON. Each test gets fresh caches, but all loads within one test share them.
struct SceneJsonObjectRecord : ::testing::Test {
	qv::PipelineResources resources;
	qv::PipelineInfo pipeline;

	// The references in the returned object belong to this fixture's caches, so saving it must use
	// the same resources to find the names again.
	Scene::Object_ Load(const json &j) {
		Scene::Object_ object;
		qv::LoadComponent(&object, j, qv::g_data_reader, kNoFiles, resources, pipeline, false, false, true);
		return object;
	}
};

// The list of infos follows the list of materials in length: two materials with one info give two
// infos, the second with an empty name.
TEST_F(SceneJsonObjectRecord, MaterialsInfosAndBones) {
	const Scene::Object_ two = Load(json::parse(R"({"name": "m.mdl", "materials": [{"program": ""}, {"program": ""}],
	                                                "material_infos": [{"name": "a"}], "bones": [4, null, 0]})"));
	EXPECT_EQ(resources.models.GetName(two.model), "m.mdl"); // reserved under its name
	ASSERT_EQ(two.materials.size(), 2u);
	ASSERT_EQ(two.material_infos.size(), 2u);
	EXPECT_EQ(two.material_infos[0].name, "a");
	EXPECT_EQ(two.material_infos[1].name, "");
	ASSERT_EQ(two.bones.size(), 3u);
	EXPECT_EQ(SlotGen(two.bones[0]), std::make_pair(4u, 0xFFFFFFFFu));
	EXPECT_EQ(two.bones[1], qv::InvalidNodeRef);

	// With no materials the info that was given is dropped. The cache still counts one model, the
	// "m.mdl" of the first load.
	const Scene::Object_ infos_only = Load(json::parse(R"({"name": "", "material_infos": [{"name": "a"}]})"));
	EXPECT_TRUE(infos_only.material_infos.empty());
	EXPECT_EQ(infos_only.model, qv::InvalidModelRef);
	EXPECT_EQ(resources.models.name_to_ref.size(), 1u); // an empty name loads nothing

	// Written back: one info per material, bones by saved index.
	Scene::Object_ object = two;
	// One bone now has an ordinary generation, 0, yet is still written as its bare index 4.
	// Removing an info leaves one for two materials, and saving fills the gap with an empty name.
	object.bones = {{4, 0}, qv::InvalidNodeRef};
	object.material_infos.pop_back();
	json written;
	qv::SaveComponent(&object, written, resources);
	EXPECT_EQ(written["name"], "m.mdl");
	EXPECT_EQ(written["materials"].size(), 2u);
	EXPECT_EQ(written["material_infos"], json::parse(R"([{"name": "a"}, {"name": ""}])"));
	EXPECT_EQ(written["bones"], json::parse("[4, null]"));

	// A default object still writes all four members, with empty arrays rather than nulls or gaps.
	Scene::Object_ empty;
	json bare;
	qv::SaveComponent(&empty, bare, resources);
	EXPECT_EQ(bare, json::parse(R"({"name": "", "materials": [], "material_infos": [], "bones": []})"));
}

TEST(SceneJsonRecords, LightsWriteAllFourteenAndDefaultTheOptionalOnes) {
	// Seven of the fourteen members are given. The other seven, from shadow_type to shadow_far,
	// are left out and must come back as the defaults checked below.
	const Scene::Light_ light =
	    Loaded<Scene::Light_>(json::parse(R"({"type": "spot", "diffuse": [255, 0, 0, 255], "specular": [0, 0, 0, 0],
	                                          "radius": 5, "inner_angle": 0.25, "outer_angle": 0.5, "priority": 2})"));
	EXPECT_EQ(light.type, qv::LT_Spot);
	EXPECT_EQ(light.shadow_type, qv::LST_None);
	EXPECT_EQ(light.diffuse.r, 1.f);
	EXPECT_EQ(light.diffuse_intensity, 1.f);
	EXPECT_EQ(light.specular_intensity, 1.f);
	EXPECT_EQ(light.radius, 5.f);
	EXPECT_EQ(light.pssm_split.x, 10.f);
	EXPECT_EQ(light.pssm_split.w, 200.f);
	EXPECT_EQ(light.priority, 2.f);
	EXPECT_EQ(light.shadow_bias, 0.0001f);
	EXPECT_EQ(light.shadow_near, 0.1f);
	EXPECT_EQ(light.shadow_far, 100.f);

	const json written = Saved(light);
	// The count and the loop work together: fourteen members in all and these fourteen present
	// means nothing else was written.
	EXPECT_EQ(written.size(), 14u);
	for (const char *member : {"type", "shadow_type", "diffuse", "diffuse_intensity", "specular",
	                           "specular_intensity", "radius", "inner_angle", "outer_angle", "pssm_split", "priority",
	                           "shadow_bias", "shadow_near", "shadow_far"})
		EXPECT_TRUE(written.contains(member)) << member;
	EXPECT_EQ(written["inner_angle"], 0.25); // radians, unchanged
	EXPECT_EQ(written["diffuse"], json::parse("[255, 0, 0, 255]"));
	// JSON numbers are held as doubles, so the float is widened before comparing; the double
	// literal 0.0001 is a slightly different number.
	EXPECT_EQ(written["shadow_bias"], double(0.0001f));
}

// Fractions are kept as whole steps of 1/255 and clamped to 0..1 first: 2.5 becomes 255, -1
// becomes 0, and true reads as 1 and so becomes 255.
TEST(SceneJsonRecords, RigidBodiesQuantiseTheirFractions) {
	const Scene::RigidBody_ body =
	    Loaded<Scene::RigidBody_>(json::parse(R"({"type": "static", "friction": 0.3, "restitution": 2.5,
	                                              "linear_damping": -1, "angular_damping": true})"));
	EXPECT_EQ(body.type, qv::RBT_Static);
	EXPECT_EQ(body.friction, 77); // 76.5 rounded away from zero
	EXPECT_EQ(body.restitution, 255);
	EXPECT_EQ(body.linear_damping, 0);
	EXPECT_EQ(body.angular_damping, 255);
	EXPECT_FALSE(body.continuous_collision_detection);

	const json written = Saved(body);
	EXPECT_EQ(written.size(), 7u);
	// Saving divides the step by 255 again, so 0.3 comes back as 77 / 255, about 0.30196. The loss
	// happens once: that value times 255 rounds to 77 again.
	EXPECT_EQ(written["friction"].get<double>(), double(77.f / 255.f));
	EXPECT_EQ(written["friction"].get<float>(), 0.3019608f);
	EXPECT_EQ(written["type"], "static");
	EXPECT_EQ(written["continuous_collision_detection"], false);
	for (const char *member : {"linear_damping", "angular_damping", "restitution", "rolling_friction"})
		EXPECT_TRUE(written.contains(member)) << member;

	const Scene::RigidBody_ defaults = Loaded<Scene::RigidBody_>(json{{"type", "dynamic"}});
	// The default is also a whole step, so it is written as 128 / 255, about 0.50196, and not as
	// 0.5.
	EXPECT_EQ(defaults.friction, 128);
	EXPECT_EQ(Saved(defaults)["friction"].get<float>(), 0.5019608f);
}

// Unlike a transform, a collision writes its rotation unconverted: 1.0 stays 1.0 where a transform
// would write about 57.3. Its size is stored under "scl".
TEST(SceneJsonRecords, CollisionsKeepTheirRadiansAndTheConvexMesh) {
	Scene::Collision_ collision;
	collision.type = qv::CollisionType(6);
	collision.mass = 2.f;
	collision.path = "rock.mesh";
	collision.rot = {0.f, 1.f, 0.f};
	collision.size = {0.5f, 2.f, 1.f};
	const json written = Saved(collision);
	EXPECT_EQ(written, json::parse(R"({"type": "mesh_convex", "mass": 2.0, "path": "rock.mesh",
	                                   "pos": [0.0, 0.0, 0.0], "rot": [0.0, 1.0, 0.0], "scl": [0.5, 2.0, 1.0]})"));
	const Scene::Collision_ read = Loaded<Scene::Collision_>(written);
	EXPECT_EQ(read.type, 6);
	EXPECT_EQ(read.rot.y, 1.f);
	EXPECT_EQ(read.size.y, 2.f);
}

TEST(SceneJsonRecords, ScriptParametersByType) {
	// An unrecognised type gives type 0 and its value is not read, so "g" may omit it while an
	// "int" without a value raises 403. Integers drop their fraction, 2.9 giving 2, and clamp to
	// the 32-bit range, which turns -1e300 into INT32_MIN.
	const Scene::Script_ script = Loaded<Scene::Script_>(json::parse(R"({"path": "s.lua", "parameters": {
	    "a": {"type": "vec3", "value": [0, 0, 0]}, "b": {"type": "int", "value": 2.9},
	    "c": {"type": "float", "value": true}, "d": {"type": "string", "value": "x"},
	    "e": {"type": "bool", "value": false}, "f": {"type": "int", "value": -1e300}, "g": {"type": "other"}}})"));
	EXPECT_EQ(script.path, "s.lua");
	ASSERT_EQ(script.params.size(), 7u);
	EXPECT_EQ(script.params.at("a").type, 0);
	EXPECT_EQ(script.params.at("a").iv, 0);
	EXPECT_EQ(script.params.at("b").type, 1);
	EXPECT_EQ(script.params.at("b").iv, 2);
	EXPECT_EQ(script.params.at("c").type, 2);
	EXPECT_EQ(script.params.at("c").fv, 1.f);
	EXPECT_EQ(script.params.at("d").sv, "x");
	EXPECT_EQ(script.params.at("e").type, 4);
	EXPECT_EQ(script.params.at("f").iv, INT32_MIN);
	EXPECT_EQ(script.params.at("g").type, 0);

	// Type none is not written; an array of parameters is named by index.
	EXPECT_EQ(Saved(script)["parameters"], json::parse(R"({"b": {"type": "int", "value": 2},
	    "c": {"type": "float", "value": 1.0}, "d": {"type": "string", "value": "x"},
	    "e": {"type": "bool", "value": false}, "f": {"type": "int", "value": -2147483648}})"));
	// A script without parameters writes no "parameters" member at all, not an empty object.
	EXPECT_EQ(Saved(Loaded<Scene::Script_>(json{{"path", "p"}})), (json{{"path", "p"}}));
	const Scene::Script_ listed =
	    Loaded<Scene::Script_>(json::parse(R"({"path": "", "parameters": [{"type": "int", "value": 4}]})"));
	EXPECT_EQ(listed.params.at("0").iv, 4);
}

TEST(SceneJsonRecords, InstancesWriteTheirAnimationOnlyWhenNamed) {
	const Scene::Instance_ plain = Loaded<Scene::Instance_>(json{{"name", "lamp.scn"}});
	EXPECT_EQ(plain.name, "lamp.scn");
	EXPECT_EQ(plain.anim, "");
	EXPECT_EQ(plain.play_anim_ref, qv::InvalidScenePlayAnimRef);
	EXPECT_EQ(Saved(plain), (json{{"name", "lamp.scn"}}));

	// "Loop" differs from the known name by its capital, so it falls back to ALM_Once without an
	// error.
	const Scene::Instance_ animated =
	    Loaded<Scene::Instance_>(json::parse(R"({"name": "a", "anim": "open", "loop_mode": "Loop"})"));
	EXPECT_EQ(animated.anim, "open");
	EXPECT_EQ(animated.loop_mode, qv::ALM_Once);
	Scene::Instance_ looping = animated;
	looping.loop_mode = qv::ALM_Infinite;
	EXPECT_EQ(Saved(looping), json::parse(R"({"name": "a", "anim": "open", "loop_mode": "infinite"})"));
}

// The ids tell the kinds of damage apart: 302 is a value of the wrong kind, 304 a member looked up
// in something that is not an object, 305 an index applied to something that is not an array, 401
// an index past the end of an array, and 403 a missing member. For example, a diffuse of three
// channels raises 401 when the fourth is read.
TEST_F(SceneJsonObjectRecord, DamagedRecordsRaiseTheLibrarysExceptions) {
	const struct {
		const char *kind;
		const char *text;
		int id;
	} cases[] = {
	    {"camera", R"({"zrange": {"znear": 0.5}})", 403},
	    {"camera", R"({"ortho": 1})", 302},
	    {"camera", R"({"fov": "wide"})", 302},
	    {"camera", R"({"zrange": 1})", 304},
	    {"script", R"({"path": "s", "parameters": {"p": {"type": "bool", "value": 1}}})", 302},
	    {"script", R"({"path": "s", "parameters": {"p": {"type": "int"}}})", 403},
	    {"script", R"({"path": "s", "parameters": {"p": {"type": 1}}})", 302},
	    {"script", R"({"parameters": {}})", 403},
	    {"light", R"({"type": "point", "diffuse": [255, 255, 255], "specular": [0, 0, 0, 0], "radius": 1,
	                  "inner_angle": 0, "outer_angle": 0, "priority": 0})", 401},
	    {"light", R"({"type": "point", "diffuse": [0, 0, 0, 0], "specular": [0, 0, 0, 0]})", 403},
	    {"rigid_body", R"({"friction": 0.5})", 403},
	    {"rigid_body", R"({"type": "static", "friction": "high"})", 302},
	    {"transform", R"({"pos": [0, 0, 0], "rot": [0, 0, 0]})", 403},
	    {"transform", R"({"pos": [0, 0, 0], "rot": [0, 0, 0], "scl": [1, 1, 1]})", 403},
	    {"transform", R"({"pos": [0, 0], "rot": [0, 0, 0], "scl": [1, 1, 1], "parent": null})", 401},
	    {"transform", R"({"pos": [0, 0, 0], "rot": [0, 0, 0], "scl": [1, 1, 1], "parent": "n"})", 302},
	    {"transform", "[]", 304},
	    {"collision", R"({"type": "cube", "mass": 1, "path": "", "pos": [0, 0, 0], "rot": [0, 0, 0]})", 403},
	    {"instance", R"({"name": "a", "anim": "open"})", 403},
	    {"instance", R"({"name": 3})", 302},
	    {"object", R"({"materials": []})", 403},
	    {"object", R"({"name": "", "materials": {"a": {}}})", 305},
	    {"object", R"({"name": "", "materials": [{"program": ""}], "material_infos": {"a": 1}})", 305},
	    {"object", R"({"name": "", "materials": [{"program": ""}], "material_infos": [{}]})", 403},
	    {"object", R"({"name": "", "bones": ["b"]})", 302},
	};
	// The text is parsed outside the checked call, so a typing error in a case cannot pass for the
	// expected exception. A kind not named in the chain is loaded as an object, so a new record
	// kind needs its own branch.
	for (const auto &c : cases) {
		const json j = json::parse(c.text);
		const std::string kind = c.kind;
		const int id = JsonExceptionId([&] {
			if (kind == "camera")
				Loaded<Scene::Camera_>(j);
			else if (kind == "script")
				Loaded<Scene::Script_>(j);
			else if (kind == "light")
				Loaded<Scene::Light_>(j);
			else if (kind == "rigid_body")
				Loaded<Scene::RigidBody_>(j);
			else if (kind == "transform")
				Loaded<Scene::Transform_>(j);
			else if (kind == "collision")
				Loaded<Scene::Collision_>(j);
			else if (kind == "instance")
				Loaded<Scene::Instance_>(j);
			else
				Load(j);
		});
		EXPECT_EQ(id, c.id) << c.kind << " " << c.text;
	}

	// The record keeps what was read before the failure.
	Scene::Transform_ transform;
	// Loads into a named record because Loaded would discard it. The missing "scl" raises 403
	// after pos and rot were stored, with rot already converted: 90 degrees is pi / 2.
	EXPECT_EQ(JsonExceptionId([&] { qv::LoadComponent(&transform, json::parse(R"({"pos": [4, 5, 6], "rot": [0, 90, 0]})")); }),
	          403);
	EXPECT_EQ(transform.pos.x, 4.f);
	EXPECT_EQ(transform.rot.y, qv::Pi / 2.f);
}

} // namespace
