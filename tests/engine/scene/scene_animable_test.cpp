/*
 * Checks reading and writing scene values through text property names, on nodes and on the scene
 * as a whole, along with the lookups of materials and view nodes by name and the scene's bounds. A
 * test writes through a name and reads back through the component handle, or the other way round,
 * so the two paths check each other. What a refused name or reference answers is checked as
 * closely as a successful access, including whether it logs a warning. Captured warnings
 * accumulate in the fixture until TakeWarnings empties them, so the places where it is called
 * decide which statements a check covers.
 */
#include "scene_fixture.h"

#include "engine/scene/scene_animable.h"

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

// Compares exactly, without a tolerance: the values in these tests are stored and read back with
// no arithmetic in between.
bool Same(const Vec4 &a, const Vec4 &b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The resources stay empty except in the bounds test, which needs a model in them.
struct AnimableTest : SceneTest {
	PipelineResources resources;

	// Makes a node with a transform, a light, a camera and an object of one material, so
	// "Material.0" resolves and "Material.1" does not. It has no instance, which is why
	// "Instance.Anim" reads as an empty string on it.
	Node Full(const char *name = "full") {
		Node node = scene.CreateNode(name);
		node.SetTransform(scene.CreateTransform(Vec3(1, 2, 3), Vec3(0.5f, 0, 0), Vec3(2, 2, 2)));
		node.SetLight(scene.CreateLight());
		node.SetCamera(scene.CreateCamera(0.1f, 100.f, 0.75f));
		Material material;
		SetMaterialValue(material, "uColor", Vec4(1, 2, 3, 4));
		SetMaterialValue(material, "uMatrix", Mat4::Identity);
		node.SetObject(scene.CreateObject(ModelRef{}, {material}));
		return node;
	}
	// Gives the stored uniform of material 0 itself, not a copy, so a test can also change it in
	// place. The name has to exist: at() throws otherwise.
	Material::Value &Value(const Node &node, const char *name) {
		return scene.GetObjectMaterial(node.GetObject().ref, 0).values.at(name);
	}
};

} // namespace

TEST_F(AnimableTest, NodePropertiesByName) {
	Node node = Full();
	node.GetLight().SetDiffuseIntensity(2);
	node.GetLight().SetSpecularColor(Color(0, 1, 0, 1));
	EXPECT_TRUE(GetAnimableNodePropertyBool(scene, node.ref, "Enable"));
	EXPECT_EQ(GetAnimableNodePropertyFloat(scene, node.ref, "Light.DiffuseIntensity"), 2.f);
	EXPECT_EQ(GetAnimableNodePropertyFloat(scene, node.ref, "Camera.Fov"), 0.75f);
	EXPECT_EQ(GetAnimableNodePropertyVec3(scene, node.ref, "Position"), Vec3(1, 2, 3));
	EXPECT_EQ(GetAnimableNodePropertyVec3(scene, node.ref, "Rotation"), Vec3(0.5f, 0, 0));
	EXPECT_EQ(GetAnimableNodePropertyVec3(scene, node.ref, "Scale"), Vec3(2, 2, 2));
	EXPECT_EQ(GetAnimableNodePropertyColor(scene, node.ref, "Light.Specular"), Color(0, 1, 0, 1));
	EXPECT_TRUE(Same(GetAnimableNodePropertyVec4(scene, node.ref, "Material.0.uColor"), Vec4(1, 2, 3, 4)));

	SetAnimableNodePropertyFloat(scene, node.ref, "Light.SpecularIntensity", 3);
	SetAnimableNodePropertyFloat(scene, node.ref, "Camera.Fov", 10); // the camera's range holds
	SetAnimableNodePropertyVec3(scene, node.ref, "Scale", Vec3(4, 5, 6));
	SetAnimableNodePropertyColor(scene, node.ref, "Light.Diffuse", Color(1, 0, 0, 1));
	// uMatrix was made from a 4x4 matrix. Writing four floats replaces its stored values and
	// leaves its type at Mat4, as the two checks on it below show.
	SetAnimableNodePropertyVec4(scene, node.ref, "Material.0.uMatrix", Vec4(5, 6, 7, 8));
	SetAnimableNodePropertyBool(scene, node.ref, "Enable", false);
	EXPECT_EQ(node.GetLight().GetSpecularIntensity(), 3.f);
	// The requested 10 is held just under pi. The limit lies about 0.0000019 below pi, so a
	// tolerance of 0.000001 still tells it from pi itself.
	EXPECT_NEAR(node.GetCamera().GetFov(), 3.1415908f, 1e-6f);
	EXPECT_EQ(node.GetTransform().GetScale(), Vec3(4, 5, 6));
	EXPECT_EQ(node.GetLight().GetDiffuseColor(), Color(1, 0, 0, 1));
	EXPECT_EQ(Value(node, "uMatrix").value, (std::vector<float>{5, 6, 7, 8}));
	EXPECT_EQ(Value(node, "uMatrix").type, bgfx::UniformType::Mat4);
	EXPECT_FALSE(node.IsEnabled());
	SetAnimableNodePropertyBool(scene, node.ref, "Enable", true);
	EXPECT_TRUE(node.IsEnabled());

	// Fewer than four stored floats read their missing components as 0.
	Value(node, "uColor").value = {9, 8};
	EXPECT_TRUE(Same(GetAnimableNodePropertyVec4(scene, node.ref, "Material.0.uColor"), Vec4(9, 8, 0, 0)));
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(AnimableTest, DefaultsAndRefusals) {
	Node node = Full();
	Node destroyed = Full("destroyed");
	scene.DestroyNode(destroyed.ref);
	const Vec4 before = GetAnimableNodePropertyVec4(scene, node.ref, "Material.0.uColor");
	// Two passes over the same calls: the live node is asked for names it does not know, the
	// destroyed node for names that would work on a live one. Both have to give the same defaults.
	for (const gen_ref ref : {node.ref, destroyed.ref}) {
		const bool live = ref == node.ref;
		SCOPED_TRACE(live ? "unknown names" : "destroyed node");
		// Names are case-sensitive, so "position" is unknown while "Position" is a property.
		const char *bad = live ? "position" : "Position";
		EXPECT_EQ(GetAnimableNodePropertyBool(scene, ref, live ? "Enabled" : "Enable"), false);
		// An unknown float reads as 1, unlike the other types, which read as zero, false or empty.
		// FogNear is a property of the scene and not of a node.
		EXPECT_EQ(GetAnimableNodePropertyFloat(scene, ref, live ? "FogNear" : "Camera.Fov"), 1.f);
		EXPECT_EQ(GetAnimableNodePropertyVec3(scene, ref, bad), Vec3(0, 0, 0));
		EXPECT_EQ(GetAnimableNodePropertyColor(scene, ref, live ? "AmbientColor" : "Light.Diffuse"), Color(0, 0, 0, 0));
		// The live node's object has a single material, so index 1 is out of range.
		EXPECT_TRUE(Same(GetAnimableNodePropertyVec4(scene, ref, live ? "Material.1.uColor" : "Material.0.uColor"), Vec4(0, 0, 0, 0)));
		EXPECT_TRUE(Same(GetAnimableNodePropertyVec4(scene, ref, "Material.0.uNone"), Vec4(0, 0, 0, 0)));
		EXPECT_EQ(GetAnimableNodePropertyString(scene, ref, "Instance.Anim"), "");
		SetAnimableNodePropertyVec3(scene, ref, bad, Vec3(7, 7, 7));
		SetAnimableNodePropertyVec4(scene, ref, live ? "Material.1.uColor" : "Material.0.uColor", Vec4(7, 7, 7, 7));
		SetAnimableNodePropertyBool(scene, ref, live ? "enable" : "Enable", false);
		// The trailing space is part of the name and makes it unknown.
		SetAnimableNodePropertyFloat(scene, ref, "Light.DiffuseIntensity ", 7);
	}
	// Neither pass may have changed the live node, whose values are still those from Full or from
	// before the loop.
	EXPECT_EQ(node.GetTransform().GetPos(), Vec3(1, 2, 3));
	EXPECT_TRUE(Same(GetAnimableNodePropertyVec4(scene, node.ref, "Material.0.uColor"), before));
	EXPECT_TRUE(node.IsEnabled());
	EXPECT_NE(node.GetLight().GetDiffuseIntensity(), 7.f);
	// Unknown names and dead references are refused silently, in contrast to the absent components
	// below.
	EXPECT_TRUE(TakeWarnings().empty());

	// A valid node without the component answers as its handle does, warning.
	const Node bare = scene.CreateNode("bare");
	// The 0 shows that the call got as far as the light handle; an unknown name would have given
	// 1.
	EXPECT_EQ(GetAnimableNodePropertyFloat(scene, bare.ref, "Light.DiffuseIntensity"), 0.f); // the handle's
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid light component"});
	SetAnimableNodePropertyFloat(scene, bare.ref, "Camera.Fov", 1);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid camera component"});
	SetAnimableNodePropertyVec3(scene, bare.ref, "Position", Vec3(1, 1, 1));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid transform component"});
	EXPECT_TRUE(Same(GetAnimableNodePropertyVec4(scene, bare.ref, "Material.0.uColor"), Vec4(0, 0, 0, 0)));
	EXPECT_TRUE(TakeWarnings().empty()); // materials are silent
}

TEST_F(AnimableTest, EnableReadsTheInstanceDisabledState) {
	Node host = scene.CreateNode("host");
	const Node content = scene.CreateNode("content");
	// The view is filled by hand, so the content node counts as the host's instance content
	// without a file being loaded.
	SceneTestAccess::views(scene)[host.ref].nodes = {content.ref};
	host.Disable();
	EXPECT_TRUE(content.GetFlags() & NF_InstanceDisabled);
	// The content node was not disabled itself. "Enable" reads false because disabling the host
	// marked it with NF_InstanceDisabled.
	EXPECT_FALSE(GetAnimableNodePropertyBool(scene, content.ref, "Enable"));
	EXPECT_FALSE(GetAnimableNodePropertyBool(scene, host.ref, "Enable"));
}

TEST_F(AnimableTest, InstanceAnimStartsOnlyOnANewName) {
	Node host = scene.CreateNode("host");
	host.SetInstance(scene.CreateInstance("level.scn"));
	for (const char *name : {"idle", "walk"}) {
		SceneAnim anim;
		anim.name = name;
		anim.t_end = 10;
		anim.flags = SceneAnim::InstanceOwned;
		// The clips are registered in the scene and listed in the host's view by hand, in place of
		// loading level.scn.
		SceneTestAccess::views(scene)[host.ref].scene_anims.push_back(scene.AddSceneAnim(anim));
	}
	SetAnimableNodePropertyString(scene, host.ref, "Instance.Anim", "idle");
	EXPECT_EQ(GetAnimableNodePropertyString(scene, host.ref, "Instance.Anim"), "idle");
	// Kept to tell a clip that plays on from one that was started again, which would have another
	// play reference.
	const ScenePlayAnimRef idle = host.GetInstance().GetOnInstantiatePlayAnimRef();
	EXPECT_EQ(scene.GetPlayingAnimNames(), std::vector<std::string>{"idle"});

	SetAnimableNodePropertyString(scene, host.ref, "Instance.Anim", "idle");
	// The lower-case "anim" makes this an unknown property, so "walk" does not start here.
	SetAnimableNodePropertyString(scene, host.ref, "Instance.anim", "walk");
	EXPECT_EQ(host.GetInstance().GetOnInstantiatePlayAnimRef(), idle); // not restarted

	SetAnimableNodePropertyString(scene, host.ref, "Instance.Anim", "walk");
	// A new name stops the clip that was playing before it starts its own, leaving one playing.
	EXPECT_FALSE(scene.IsPlaying(idle));
	EXPECT_EQ(scene.GetPlayingAnimNames(), std::vector<std::string>{"walk"});
	EXPECT_EQ(GetAnimableNodePropertyString(scene, host.ref, "Instance.Anim"), "walk");

	// Without an instance nothing happens.
	const Node plain = scene.CreateNode("plain");
	SetAnimableNodePropertyString(scene, plain.ref, "Instance.Anim", "walk");
	EXPECT_EQ(GetAnimableNodePropertyString(scene, plain.ref, "Instance.Anim"), "");
	// The one clip still playing is the host's "walk".
	EXPECT_EQ(scene.GetPlayingAnimNames().size(), 1u);
	TakeWarnings();
}

TEST_F(AnimableTest, SceneProperties) {
	SetAnimableScenePropertyFloat(scene, "FogNear", 2);
	SetAnimableScenePropertyFloat(scene, "FogFar", 20);
	// "Fog" is no scene property, nor is "Light.Diffuse" below; both writes are dropped without
	// touching the fog distances.
	SetAnimableScenePropertyFloat(scene, "Fog", 5);
	SetAnimableScenePropertyColor(scene, "FogColor", Color(1, 0, 0, 1));
	SetAnimableScenePropertyColor(scene, "AmbientColor", Color(0, 0, 1, 1));
	SetAnimableScenePropertyColor(scene, "Light.Diffuse", Color(1, 1, 1, 1));
	EXPECT_EQ(scene.environment.fog_near, 2.f);
	EXPECT_EQ(GetAnimableScenePropertyFloat(scene, "FogFar"), 20.f);
	EXPECT_EQ(GetAnimableScenePropertyFloat(scene, "fogfar"), 1.f);
	EXPECT_EQ(GetAnimableScenePropertyColor(scene, "FogColor"), Color(1, 0, 0, 1));
	EXPECT_EQ(scene.environment.ambient, Color(0, 0, 1, 1));
	// "Ambient" is not a short form of "AmbientColor", so the default colour comes back.
	EXPECT_EQ(GetAnimableScenePropertyColor(scene, "Ambient"), Color(0, 0, 0, 0));
}

TEST_F(AnimableTest, MaterialsWithName) {
	Material a, b;
	SetMaterialValue(a, "k", 1.f);
	SetMaterialValue(b, "k", 2.f);
	const Object first = scene.CreateObject(ModelRef{}, {a, b});
	scene.SetObjectMaterialName(first.ref, 0, "metal");
	scene.SetObjectMaterialName(first.ref, 1, "wood");
	// The materials are swapped here, so "metal" is slot 0 of the first object and slot 1 of the
	// second.
	const Object second = scene.CreateObject(ModelRef{}, {b, a});
	scene.SetObjectMaterialName(second.ref, 1, "metal");
	const std::vector<Material *> metal = scene.GetMaterialsWithName("metal");
	ASSERT_EQ(metal.size(), 2u);
	// Comparing addresses shows that the result points at the scene's own materials, not at
	// copies, with the first object's ahead of the second's.
	EXPECT_EQ(metal[0], &scene.GetObjectMaterial(first.ref, 0));
	EXPECT_EQ(metal[1], &scene.GetObjectMaterial(second.ref, 1));
	EXPECT_TRUE(scene.GetMaterialsWithName("Metal").empty());
}

TEST_F(AnimableTest, ViewNodeByName) {
	const Node a = scene.CreateNode("twin");
	const Node b = scene.CreateNode("twin");
	const Node unnamed = scene.CreateNode("");
	Node gone = scene.CreateNode("twin");
	scene.DestroyNode(gone.ref);
	SceneView view;
	// The order here differs from the order of creation: b stands before a, and the destroyed node
	// comes first.
	view.nodes = {gone.ref, b.ref, a.ref, unnamed.ref};

	const Node twin = view.GetNode(scene, "twin");
	// The first match in view order wins. The destroyed entry ahead of it was also named "twin"
	// but no longer matches; asking it for its name logs the one warning.
	EXPECT_EQ(twin.ref, b.ref);
	EXPECT_EQ(twin.cell, SceneTestAccess::cell(scene));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});
	EXPECT_EQ(view.GetNode(scene, "").ref, gone.ref); // a stale entry compares as unnamed
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});
	const Node none = view.GetNode(scene, "other");
	EXPECT_EQ(none.ref, InvalidNodeRef);
	EXPECT_EQ(none.cell, nullptr);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node"});
	view.nodes = {unnamed.ref, gone.ref};
	EXPECT_EQ(view.GetNode(scene, "").ref, unnamed.ref);
	// The search ends at the unnamed node, so the stale entry behind it is not asked and nothing
	// is logged.
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(AnimableTest, SceneBoundsCoverObjectsButNotInstanceContent) {
	MinMax out({7, 7, 7}, {7, 7, 7});
	// With no objects there are no bounds, and the call says so by returning false.
	EXPECT_FALSE(scene.GetMinMax(resources, out));
	Model unit;
	// A cube from 0 to 1 on each axis, so an object placed at x = 2 covers x from 2 to 3.
	unit.bounds = {MinMax({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f})};
	const ModelRef model = resources.models.Add("unit", unit);
	auto placed = [&](Vec3 pos) {
		Node node = scene.CreateNode("o");
		node.SetTransform(scene.CreateTransform(pos, Vec3::Zero, Vec3::One));
		node.SetObject(scene.CreateObject(model, {}));
		return node;
	};
	placed(Vec3(2, 0, 0));
	placed(Vec3(-1, 0, 0));
	Node host = scene.CreateNode("host");
	host.SetInstance(scene.CreateInstance("far.scn"));
	const Node far = placed(Vec3(50, 0, 0));
	SceneTestAccess::views(scene)[host.ref].nodes = {far.ref};
	// The node is marked as instance content by hand, besides being listed in the host's view.
	SceneTestAccess::nodes(scene)[far.ref.idx].flags |= NF_Instantiated;
	// The objects were placed after the scene was made, so it is updated before their bounds are
	// asked for.
	scene.Update(0);
	ASSERT_TRUE(scene.GetMinMax(resources, out));
	// The cubes at x = -1 and x = 2 span -1 to 3. Had the instanced one at 50 counted, the maximum
	// would be 51.
	EXPECT_EQ(out.mn, Vec3(-1, 0, 0));
	EXPECT_EQ(out.mx, Vec3(3, 1, 1));
}
