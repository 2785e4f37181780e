/*
 * Tests the functions that build ready-made scene nodes: cameras, lights, objects, physics shapes,
 * scripts, a root node and instances. Each test calls creators on the fixture's scene, then reads
 * the result back through the node's components, so what is checked is what the scene stored.
 * Lights are flattened to float lists and compared whole against literals or against a fuller
 * overload. Each test ends by expecting no warnings left over, and the instance test also feeds
 * scene files from memory and inspects the recorded loads.
 */
#include "scene_fixture.h"
#include "scene_test_loader.h"

#include "engine/scene/scene_building.h"

#include <vector>

using namespace qv;
using qv_test::Near;
using qv_test::SceneFiles;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

// Only the instance test uses these two members, as arguments the instance creators need.
struct SceneBuildingTest : SceneTest {
	PipelineResources resources;
	PipelineInfo pipeline;
};

// Every stored value of a light, in one list to compare whole.
std::vector<float> LightValues(const Light &l) {
	// The order of this list must match Values entry for entry, 23 floats in all. A light value
	// added in one place has to be added at the same position in the other.
	const Color d = l.GetDiffuseColor(), s = l.GetSpecularColor();
	const Vec4 split = l.GetPSSMSplit();
	return {float(l.GetType()),     float(l.GetShadowType()), d.r, d.g, d.b, d.a, l.GetDiffuseIntensity(),
	        s.r, s.g, s.b, s.a,     l.GetSpecularIntensity(), l.GetRadius(), l.GetInnerAngle(), l.GetOuterAngle(),
	        split.x, split.y, split.z, split.w, l.GetPriority(), l.GetShadowBias(), l.GetShadowNear(),
	        l.GetShadowFar()};
}

// Type, shadow type, diffuse, its intensity, specular, its intensity, radius, inner and outer angle, split,
// priority, bias, shadow near and far.
std::vector<float> Values(LightType type, float radius, float inner, float outer, Vec4 split) {
	// The ten ones are diffuse r, g, b, a and intensity, then the same five for specular. These,
	// no shadow, priority 0, bias 0.0001 and shadow range 0.1 to 100 are what a creator must store
	// when the call leaves them out.
	return {float(type), float(LST_None), 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, radius, inner, outer,
	        split.x,     split.y,         split.z, split.w, 0, 0.0001f, 0.1f, 100.f};
}

const Vec4 NoSplit(0.f, 0.f, 0.f, 0.f); // point and spot lights have none

TEST_F(SceneBuildingTest, CamerasAndLights) {
	// Position, rotation and scale all differ from identity, so a part lost when the creator takes
	// the matrix apart shows up. The round trip through a matrix is not exact, hence Near below.
	const Mat4 m = TransformationMat4(Vec3(1.f, 2.f, 3.f), Vec3(0.1f, 0.2f, 0.3f), Vec3(2.f, 2.f, 2.f));
	const Node camera = CreateCamera(scene, m, 0.1f, 100.f);
	EXPECT_EQ(camera.GetName(), "Camera");
	const TransformTRS trs = camera.GetTransform().GetTRS();
	EXPECT_TRUE(Near(trs.pos, Vec3(1.f, 2.f, 3.f)));
	EXPECT_TRUE(Near(trs.rot, Vec3(0.1f, 0.2f, 0.3f)));
	EXPECT_TRUE(Near(trs.scl, Vec3(2.f, 2.f, 2.f)));
	EXPECT_EQ(camera.GetTransform().GetParent(), InvalidNodeRef);
	const Camera perspective = camera.GetCamera();
	EXPECT_FALSE(perspective.GetIsOrthographic());
	EXPECT_EQ(perspective.GetZNear(), 0.1f);
	EXPECT_EQ(perspective.GetZFar(), 100.f);
	// No field of view was passed, so this is the expected default, about pi/4.
	EXPECT_EQ(perspective.GetFov(), 0.7853982f);

	const Node second = CreateCamera(scene, Mat4::Identity, 1.f, 10.f, 0.5f);
	// Names need not be unique: a second camera is a new node that is also called "Camera".
	EXPECT_NE(second.ref, camera.ref);
	EXPECT_EQ(second.GetName(), "Camera");
	EXPECT_EQ(second.GetCamera().GetFov(), 0.5f);

	const Node ortho = CreateOrthographicCamera(scene, Mat4::Identity, 0.5f, 50.f);
	EXPECT_EQ(ortho.GetName(), "Camera");
	EXPECT_TRUE(ortho.GetCamera().GetIsOrthographic());
	EXPECT_EQ(ortho.GetCamera().GetSize(), 0.017453292f);
	EXPECT_EQ(ortho.GetCamera().GetZFar(), 50.f);

	// The half alpha in blue makes the specular alpha differ from the default of 1, so dropping it
	// would be noticed.
	const Color red(1.f, 0.f, 0.f), blue(0.f, 0.f, 1.f, 0.5f);
	// The first three rows compare with literal defaults. The last three call the overload without
	// intensities and expect the same light as the overload given 1 for both, so they prove that
	// the two agree.
	const struct {
		const char *what;
		Node node;
		const char *name;
		std::vector<float> values;
	} rows[] = {
	    {"point light with only a radius", CreatePointLight(scene, m, 5.f), "Point Light",
	     Values(LT_Point, 5.f, 0.5235988f, 0.7853982f, NoSplit)},
	    {"spot light with radius and angles", CreateSpotLight(scene, m, 5.f, 0.2f, 0.4f), "Spot Light",
	     Values(LT_Spot, 5.f, 0.2f, 0.4f, NoSplit)},
	    {"linear light", CreateLinearLight(scene, m), "Linear Light",
	     Values(LT_Linear, 0.f, 0.5235988f, 0.7853982f, Vec4(10.f, 50.f, 100.f, 500.f))},
	    {"point light without intensities",
	     CreatePointLight(scene, m, 3.f, red, blue, 2.f, LST_Map, 0.01f), "Point Light",
	     LightValues(CreatePointLight(scene, m, 3.f, red, 1.f, blue, 1.f, 2.f, LST_Map, 0.01f).GetLight())},
	    {"spot light without intensities",
	     CreateSpotLight(scene, m, 3.f, 0.1f, 0.3f, red, blue, 2.f, LST_Map, 0.01f, 1.f, 20.f), "Spot Light",
	     LightValues(
	         CreateSpotLight(scene, m, 3.f, 0.1f, 0.3f, red, 1.f, blue, 1.f, 2.f, LST_Map, 0.01f, 1.f, 20.f).GetLight())},
	    {"linear light without intensities",
	     CreateLinearLight(scene, m, red, blue, 2.f, LST_Map, 0.01f, Vec4(1.f, 2.f, 3.f, 4.f)), "Linear Light",
	     LightValues(
	         CreateLinearLight(scene, m, red, 1.f, blue, 1.f, 2.f, LST_Map, 0.01f, Vec4(1.f, 2.f, 3.f, 4.f)).GetLight())},
	};
	for (const auto &row : rows) {
		EXPECT_EQ(row.node.GetName(), row.name) << row.what;
		EXPECT_TRUE(Near(row.node.GetTransform().GetPos(), Vec3(1.f, 2.f, 3.f))) << row.what;
		// The lists are compared exactly, unlike the position above, because light values do not
		// pass through the matrix.
		EXPECT_EQ(LightValues(row.node.GetLight()), row.values) << row.what;
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(SceneBuildingTest, ObjectsPhysicsAndScripts) {
	Material tagged;
	// The 7 is just a marker that tells this material from a default one when it is read back.
	tagged.variant = 7;
	// No model is loaded for this reference; the tests only check that it comes back unchanged.
	const ModelRef model{gen_ref{4, 2}};

	const Node object = CreateObject(scene, Mat4::Identity, model, {tagged, Material{}});
	EXPECT_EQ(object.GetName(), "Object");
	const TransformTRS trs = object.GetTransform().GetTRS();
	EXPECT_EQ(trs.pos, Vec3::Zero);
	EXPECT_EQ(trs.rot, Vec3::Zero);
	EXPECT_EQ(trs.scl, Vec3::One);
	EXPECT_EQ(object.GetTransform().GetParent(), InvalidNodeRef);
	EXPECT_EQ(object.GetObject().GetModelRef(), model);
	EXPECT_EQ(object.GetObject().GetMaterialCount(), 2u);
	EXPECT_EQ(object.GetObject().GetMaterial(0).variant, 7);
	EXPECT_FALSE(object.HasCamera() || object.HasLight() || object.HasRigidBody());
	EXPECT_EQ(object.GetScriptCount(), 0u);
	EXPECT_EQ(object.GetCollisionCount(), 0u);

	const Mat4 at = TranslationMat4(Vec3(0.f, 5.f, 0.f));
	const Node sphere = CreatePhysicSphere(scene, 0.5f, at, model, {tagged}, 2.f);
	const Node cube = CreatePhysicCube(scene, Vec3(1.f, 2.f, 3.f), at, model, {tagged}, 4.f);
	const struct {
		const char *what;
		const Node &node;
		const char *name;
		CollisionType type;
		// A sphere keeps its radius in x and reads 1 in y and z, so radius 0.5 gives (0.5, 1, 1).
		// A cube returns the vector it was given.
		Vec3 size;
		float mass;
	} rows[] = {
	    {"sphere", sphere, "Physic Sphere", CT_Sphere, Vec3(0.5f, 1.f, 1.f), 2.f},
	    {"cube", cube, "Physic Cube", CT_Cube, Vec3(1.f, 2.f, 3.f), 4.f},
	};
	for (const auto &row : rows) {
		EXPECT_EQ(row.node.GetName(), row.name) << row.what;
		EXPECT_TRUE(Near(row.node.GetTransform().GetPos(), Vec3(0.f, 5.f, 0.f))) << row.what;
		EXPECT_EQ(row.node.GetObject().GetModelRef(), model) << row.what;
		EXPECT_EQ(row.node.GetObject().GetMaterial(0).variant, 7) << row.what;
		// ASSERT ends the test here, since the reads below need a rigid body.
		ASSERT_TRUE(row.node.HasRigidBody()) << row.what;
		const RigidBody body = row.node.GetRigidBody();
		EXPECT_EQ(body.GetType(), RBT_Dynamic) << row.what;
		// The expected value is about 0.50196, and the comparison is exact, so writing 0.5f here
		// would fail.
		EXPECT_EQ(body.GetFriction(), 128.f / 255.f) << row.what;
		EXPECT_EQ(body.GetRestitution(), 0.f) << row.what;
		ASSERT_EQ(row.node.GetCollisionCount(), 1u) << row.what;
		const Collision collision = row.node.GetCollision(0);
		EXPECT_EQ(collision.GetType(), row.type) << row.what;
		EXPECT_EQ(collision.GetSize(), row.size) << row.what;
		EXPECT_EQ(collision.GetMass(), row.mass) << row.what;
	}
	EXPECT_EQ(sphere.GetCollision(0).GetRadius(), 0.5f);

	const Node script = CreateScript(scene, "logic/door.lua");
	EXPECT_EQ(script.GetName(), "Script");
	EXPECT_FALSE(script.HasTransform());
	ASSERT_EQ(script.GetScriptCount(), 1u);
	EXPECT_EQ(script.GetScript(0).GetPath(), "logic/door.lua");
	// Leaving out the path must still attach one valid script, not none.
	const Node blank = CreateScript(scene);
	EXPECT_EQ(blank.GetName(), "Script");
	ASSERT_EQ(blank.GetScriptCount(), 1u);
	EXPECT_TRUE(blank.GetScript(0).IsValid());
	EXPECT_EQ(blank.GetScript(0).GetPath(), "");
	EXPECT_EQ(scene.GetScriptCount(), 0u); // node scripts, not scene-level ones
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(SceneBuildingTest, RootNodeAdoptsTheParentlessNodes) {
	// With no parent argument the node gets a transform at the top level, which makes it a
	// candidate for adoption.
	auto placed = [&](const char *name, gen_ref parent = InvalidNodeRef) {
		Node node = scene.CreateNode(name);
		node.SetTransform(scene.CreateTransform(Vec3::Zero, Vec3::Zero, Vec3::One, parent));
		return node;
	};
	const Node a = placed("A");
	const Node b = placed("B");
	const Node c = placed("C", a.ref);
	Node instantiated = placed("made by an instance");
	// This node has a transform and no parent, just like A and B, so the flag alone must keep it
	// from being adopted.
	instantiated.SetFlags(NF_Instantiated);
	const Node unplaced = scene.CreateNode("no transform");

	// The root is created last because the nodes to adopt must already be in the scene.
	const Node root = CreateSceneRootNode(scene, "root", TranslationMat4(Vec3(0.f, 1.f, 0.f)));
	EXPECT_EQ(root.GetName(), "root");
	EXPECT_TRUE(Near(root.GetTransform().GetPos(), Vec3(0.f, 1.f, 0.f)));
	// The root has a transform and no parent too, so it must not adopt itself.
	EXPECT_EQ(root.GetTransform().GetParent(), InvalidNodeRef);
	EXPECT_EQ(a.GetTransform().GetParent(), root.ref);
	EXPECT_EQ(b.GetTransform().GetParent(), root.ref);
	// C stays under A and reaches the root through it; reparenting it would flatten the hierarchy.
	EXPECT_EQ(c.GetTransform().GetParent(), a.ref);
	EXPECT_EQ(instantiated.GetTransform().GetParent(), InvalidNodeRef);
	EXPECT_FALSE(unplaced.HasTransform());
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(SceneBuildingTest, Instances) {
	// A missing asset: the node is there with its transform and instance, the setup failed.
	bool success = true;
	// Before each creation success holds the opposite of the expected result, so the check proves
	// that the call wrote it.
	const Node missing = CreateInstanceFromAssets(scene, TranslationMat4(Vec3(1.f, 0.f, 0.f)), "absent/door.scn",
	                                              resources, pipeline, success);
	EXPECT_FALSE(success);
	EXPECT_TRUE(missing.IsValid());
	EXPECT_EQ(missing.GetName(), "absent/door.scn");
	EXPECT_TRUE(missing.HasTransform());
	EXPECT_TRUE(missing.HasInstance());
	EXPECT_EQ(missing.GetInstance().GetPath(), "absent/door.scn");
	EXPECT_TRUE(Near(missing.GetTransform().GetPos(), Vec3(1.f, 0.f, 0.f)));
	EXPECT_EQ(scene.GetAllNodeCount(), 1u);
	// The whole list is compared, so a second warning for the same failure would break this.
	// Taking it must also empty it, as the end of the test expects none.
	EXPECT_EQ(TakeWarnings(), Warnings{"Failed to open asset 'absent/door.scn' (file not found)"});

	// A present file loads at level 1 with the flags as given; its own instances get the instance sections.
	qv_test::SceneDescriptionReader description_reader;
	// The door holds a placed node and a node that instances "knob", which forces a nested load.
	SceneFiles::Get().texts["door"] =
	    json{{"nodes", {{{"name", "frame"}, {"pos", {0, 0, 0}}}, {{"name", "knob"}, {"instance", "knob"}}}}}.dump();
	SceneFiles::Get().texts["knob"] = json{{"nodes", {{{"name", "handle"}}}}}.dump();
	success = false;
	const Node door = CreateInstance(scene, Mat4::Identity, "door", g_data_reader, qv_test::kSceneFiles, resources,
	                                 pipeline, success, LSSF_Scene);
	EXPECT_TRUE(success);
	EXPECT_EQ(door.GetName(), "door");
	const std::vector<qv_test::SceneFileLoad> &loads = SceneFiles::Get().loads;
	// Both entries are indexed below, so the test must stop if a load is missing.
	ASSERT_EQ(loads.size(), 2u);
	EXPECT_EQ(loads[0].path, "door");
	EXPECT_EQ(loads[0].flags, LSSF_Scene);
	EXPECT_EQ(loads[0].level, 1);
	EXPECT_EQ(loads[1].path, "knob");
	// The flags are spelled as a number with bits 0, 2, 4 and 5 set, so renumbering the load flags
	// means updating this line.
	EXPECT_EQ(loads[1].flags, 0x35u);
	EXPECT_EQ(loads[1].level, 2);
	// The view counts "frame" and "knob" but not "handle", which comes from the nested load.
	EXPECT_EQ(door.GetInstanceSceneView().nodes.size(), 2u);
	// "frame" has no parent in its own file, so it must hang from the instance node and follow it.
	EXPECT_EQ(scene.GetNode("frame").GetTransform().GetParent(), door.ref);
	// Handles opened for the outer and the nested file must all be closed again.
	EXPECT_EQ(SceneFiles::Get().open_handles, 0);
	EXPECT_TRUE(TakeWarnings().empty());
}

} // namespace
