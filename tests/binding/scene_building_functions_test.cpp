// Ready-made nodes made by scripts: what each creation function attaches, the defaults of every left-out
// argument, the light forms told apart by their argument types, and the argument messages.
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_load_binary.h"
#include "scene_scripts.h"

#include <string>

namespace {

// Builds on the shared script fixture and adds the globals the chunks below rely on: a model ref,
// a scene s, a matrix m, two colors and the light() printer.
struct BuildingScripts : qv_test::SceneScripts {
	// Just a handle to compare with later; these tests load no model for it.
	qv::ModelRef box{{3, 1}};

	// The base set-up comes first because the lines after it already need the Lua state and the
	// instance's conversion functions.
	void SetUp() override {
		SceneScripts::SetUp();
		// Pushed as a copy, so a script cannot change the member through the global.
		GetParam().from_c_model_ref(lua.L, &box, qv::bind::Copy);
		lua_setglobal(lua.L, "box");
		// A chunk that returns nothing yields an empty string and a failing one yields its error
		// text, so this comparison also catches a mistake in the globals.
		ASSERT_EQ(lua.run(kGlobals), "");
	}
	// The shadow bias of the light of the named node in the scene of the global s: scripts cannot read it.
	float Bias(const char *node) {
		// Looks up s at the time of the call, so it follows a script that has put a new scene
		// there.
		qv::Scene *scene = GlobalScene("s");
		// -1 equals none of the expected biases, so a missing scene shows up as a failed
		// comparison instead of a null dereference.
		return scene ? scene->GetNode(node).GetLight().GetShadowBias() : -1.f;
	}

	// light(node): name, type, diffuse and its intensity, specular and its intensity, priority, shadow type,
	// radius, inner and outer angle, shadow near and far, splits.
	static constexpr const char *kGlobals =
	    "s = qv.Scene() m = qv.TranslationMat4(qv.Vec3(1, 2, 3)) red = qv.Color(1, 0, 0, 1) "
	    "blue = qv.Color(0, 0, 1, 0.5) res = qv.PipelineResources() pi = qv.GetForwardPipelineInfo() "
	    "function rgba(c) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a end "
	    "function light(n) local l = n:GetLight() local p = l:GetPSSMSplit() return table.concat({n:GetName(), "
	    "l:GetType(), rgba(l:GetDiffuseColor()), l:GetDiffuseIntensity(), rgba(l:GetSpecularColor()), "
	    "l:GetSpecularIntensity(), l:GetPriority(), l:GetShadowType(), l:GetRadius(), "
	    "string.format('%g %g', l:GetInnerAngle(), l:GetOuterAngle()), l:GetShadowNear(), l:GetShadowFar(), "
	    "p.x, p.y, p.z, p.w}, ' ') end";
};

INSTANTIATE_TEST_SUITE_P(Instances, BuildingScripts, ::testing::ValuesIn(qv_test::kScriptInstances),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(BuildingScripts, CamerasTakeTheirDefaults) {
	// Near and far must be given; what follows them may be left out. The default field of view,
	// 0.7853982, is pi / 4. Formatting with %g hides the float rounding that plain printing would
	// show, since 0.1 stored as a float is not exactly 0.1. The position 1, 2, 3 is the
	// translation in m.
	expect({
	    {"local n = qv.CreateCamera(s, m, 0.1, 100) local c = n:GetCamera() local p = n:GetTransform():GetPos() "
	     "return n:GetName(), string.format('%.7f %g %g', c:GetFov(), c:GetZNear(), c:GetZFar()), "
	     "c:GetIsOrthographic(), p.x, p.y, p.z",
	     "Camera, 0.7853982 0.1 100, false, 1.0, 2.0, 3.0"},
	    {"return string.format('%g', qv.CreateCamera(s, m, 0.1, 100, 1.5):GetCamera():GetFov())", "1.5"},
	    {"local c = qv.CreateOrthographicCamera(s, m, 0.1, 100):GetCamera() "
	     "return c:GetIsOrthographic(), string.format('%.9f', c:GetSize())",
	     "true, 0.017453294"},
	    {"return qv.CreateOrthographicCamera(s, m, 0.1, 100, 8):GetCamera():GetSize()", "8.0"},
	    {"return qv.CreateCamera(s, m, 0.1)", "error: incorrect number of arguments to function CreateCamera"},
	    {"return qv.CreateOrthographicCamera(s, m, 0.1, 100, 8, 9)",
	     "error: incorrect number of arguments to function CreateOrthographicCamera"},
	});
}

// The argument after the diffuse color picks the form. A color there is the specular color, and
// both intensities stay 1; a number is the diffuse intensity, and the specular color and its
// intensity follow. So (red, blue) prints red, 1.0, blue, 1.0, and (red, 2) prints red, 2.0,
// white, 1.0. Near prints as 0.10000000149012 because the float 0.1 is widened to a double. The
// type numbers seen here are 0 for point, 1 for spot and 2 for linear, and LST_Map prints as 1.
TEST_P(BuildingScripts, LightFormsPartByTheirArgumentTypes) {
	// Left-out arguments: white, intensities 1, priority 0, no shadow, near 0.1, far 100, the default splits
	// for a linear light (the point and spot creators store none, angles are the record's own).
	expect({
	    {"return light(qv.CreateLinearLight(s, m))",
	     "Linear Light 2 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 0.0 0 0.0 0.523599 0.785398 0.10000000149012 100.0 10.0 50.0 100.0 "
	     "500.0"},
	    // Form B with four arguments (through its own path), form A with four.
	    {"return light(qv.CreateLinearLight(s, m, red, blue))",
	     "Linear Light 2 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.5 1.0 0.0 0 0.0 0.523599 0.785398 0.10000000149012 100.0 10.0 50.0 100.0 "
	     "500.0"},
	    {"return light(qv.CreateLinearLight(s, m, red, 2))",
	     "Linear Light 2 1.0 0.0 0.0 1.0 2.0 1.0 1.0 1.0 1.0 1.0 0.0 0 0.0 0.523599 0.785398 0.10000000149012 100.0 10.0 50.0 100.0 "
	     "500.0"},
	    {"return light(qv.CreateLinearLight(s, m, red, blue, 3, qv.LST_Map, 0.5, qv.Vec4(1, 2, 3, 4)))",
	     "Linear Light 2 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.5 1.0 3.0 1 0.0 0.523599 0.785398 0.10000000149012 100.0 1.0 2.0 3.0 4.0"},
	    {"return light(qv.CreateLinearLight(s, m, red, 2, blue, 3, 4, qv.LST_Map, 0.5, qv.Vec4(1, 2, 3, 4)))",
	     "Linear Light 2 1.0 0.0 0.0 1.0 2.0 0.0 0.0 1.0 0.5 3.0 4.0 1 0.0 0.523599 0.785398 0.10000000149012 100.0 1.0 2.0 3.0 4.0"},
	    {"return light(qv.CreateLinearLight(s, m, red, 2, blue, 3, 4))",
	     "Linear Light 2 1.0 0.0 0.0 1.0 2.0 0.0 0.0 1.0 0.5 3.0 4.0 0 0.0 0.523599 0.785398 0.10000000149012 100.0 10.0 50.0 100.0 "
	     "500.0"},
	    {"return light(qv.CreatePointLight(s, m, 5))",
	     "Point Light 0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 0.0 0 5.0 0.523599 0.785398 0.10000000149012 100.0 0.0 0.0 0.0 0.0"},
	    {"return light(qv.CreatePointLight(s, m, 5, red, blue))",
	     "Point Light 0 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.5 1.0 0.0 0 5.0 0.523599 0.785398 0.10000000149012 100.0 0.0 0.0 0.0 0.0"},
	    {"return light(qv.CreatePointLight(s, m, 5, red, 2))",
	     "Point Light 0 1.0 0.0 0.0 1.0 2.0 1.0 1.0 1.0 1.0 1.0 0.0 0 5.0 0.523599 0.785398 0.10000000149012 100.0 0.0 0.0 0.0 0.0"},
	    // A numeric string passes as a float.
	    {"return light(qv.CreatePointLight(s, m, '6', red, blue, '7', qv.LST_Map))",
	     "Point Light 0 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.5 1.0 7.0 1 6.0 0.523599 0.785398 0.10000000149012 100.0 0.0 0.0 0.0 "
	     "0.0"},
	    {"return light(qv.CreateSpotLight(s, m, 5, 0.25, 0.5))",
	     "Spot Light 1 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 0.0 0 5.0 0.25 0.5 0.10000000149012 100.0 0.0 0.0 0.0 "
	     "0.0"},
	    {"return light(qv.CreateSpotLight(s, m, 5, 0.25, 0.5, red, blue))",
	     "Spot Light 1 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.5 1.0 0.0 0 5.0 0.25 0.5 0.10000000149012 100.0 0.0 0.0 0.0 "
	     "0.0"},
	    {"return light(qv.CreateSpotLight(s, m, 5, 0.25, 0.5, red, 3, blue, 4, 5, qv.LST_Map, 0.5, 2, 20))",
	     "Spot Light 1 1.0 0.0 0.0 1.0 3.0 0.0 0.0 1.0 0.5 4.0 5.0 1 5.0 0.25 0.5 2.0 20.0 0.0 0.0 0.0 0.0"},
	    {"return light(qv.CreateSpotLight(s, m, 5, 0.25, 0.5, red, blue, 5, qv.LST_Map, 0.5, 2, 20))",
	     "Spot Light 1 1.0 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.5 1.0 5.0 1 5.0 0.25 0.5 2.0 20.0 0.0 0.0 0.0 0.0"},
	});

	// The bias, in a scene of its own per form.
	const struct {
		// Must begin with "qv.Create" and contain "Light(", because the loop below cuts the node's
		// name out of this text.
		const char *chunk;
		// What the light should store: 0.0001 where the chunk leaves the bias out, otherwise the
		// bias it passes.
		float bias;
	} biases[] = {
	    {"qv.CreateLinearLight(s, m)", 0.0001f},
	    {"qv.CreateLinearLight(s, m, red, blue, 0, qv.LST_Map)", 0.0001f},
	    {"qv.CreateLinearLight(s, m, red, blue, 0, qv.LST_Map, 0.25, qv.Vec4(1, 2, 3, 4))", 0.25f},
	    {"qv.CreatePointLight(s, m, 1, red, blue)", 0.0001f},
	    {"qv.CreatePointLight(s, m, 1)", 0.0001f},
	    {"qv.CreateSpotLight(s, m, 1, 0.1, 0.2, red, blue)", 0.0001f},
	    {"qv.CreateSpotLight(s, m, 1, 0.1, 0.2)", 0.0001f},
	    {"qv.CreatePointLight(s, m, 1, red, 2, blue, 1, 0, qv.LST_Map, 0.125)", 0.125f},
	};
	for (const auto &c : biases) {
		// A fresh scene leaves one light in s, so the lookup by name cannot hit a light made by an
		// earlier row.
		ASSERT_EQ(lua.run(std::string("s = qv.Scene() ") + c.chunk), "") << c.chunk;
		// "qv.Create" is 9 characters long. In "qv.CreateLinearLight(s, m)" the text "Light("
		// starts at 15, so 15 - 9 = 6 characters from position 9 give "Linear", and the node is
		// "Linear Light".
		const std::string name = std::string(c.chunk).substr(9, std::string(c.chunk).find("Light(") - 9) + " Light";
		// Exact comparison works here: 0.25 and 0.125 have exact binary forms, and the default is
		// compared with the same float literal.
		EXPECT_EQ(Bias(name.c_str()), c.bias) << c.chunk;
	}
}

// The argument count selects the candidate forms, then the types are checked from left to right.
// When several forms fail at the same argument the message joins their expectations with "or",
// even if they read the same, as in "Scene scene or Scene scene" for five arguments; with three
// arguments a single form is left and is named once. Once an argument has ruled a form out, later
// messages name the remaining one.
TEST_P(BuildingScripts, LightArgumentsAreChecked) {
	// For a linear light the bias and the splits come together, so nine arguments, ending at the
	// bias, match no form. The longest spot form takes 14 arguments, and the row here passes 15.
	// Float parameters accept numeric strings, but the shadow type needs a true integer: both '1'
	// and 1.0 are refused.
	expect({
	    {"return qv.CreateLinearLight(s, m, red, 2, blue, 3, 4, qv.LST_Map, 0.5)",
	     "error: incorrect number of arguments to function CreateLinearLight"},
	    {"return qv.CreateLinearLight(s)", "error: incorrect number of arguments to function CreateLinearLight"},
	    {"return qv.CreatePointLight(s, m)", "error: incorrect number of arguments to function CreatePointLight"},
	    {"return qv.CreateSpotLight(s, m, 1, 2, 3, red, 1, blue, 1, 0, 0, 0, 0, 0, 0)",
	     "error: incorrect number of arguments to function CreateSpotLight"},
	    {"return qv.CreatePointLight(s, m, 5, red, 'x')",
	     "error: incorrect type for argument 5 to function CreatePointLight, expected Color specular or float "
	     "diffuse_intensity"},
	    {"return qv.CreatePointLight(1, m, 5)",
	     "error: incorrect type for argument 1 to function CreatePointLight, expected Scene scene"},
	    {"return qv.CreatePointLight(1, m, 5, red, blue)",
	     "error: incorrect type for argument 1 to function CreatePointLight, expected Scene scene or Scene scene"},
	    {"return qv.CreatePointLight(s, m, 5, red, blue, red)",
	     "error: incorrect type for argument 6 to function CreatePointLight, expected float priority"},
	    {"return qv.CreatePointLight(s, m, 5, red, 2, 2)",
	     "error: incorrect type for argument 6 to function CreatePointLight, expected Color specular"},
	    {"return qv.CreatePointLight(s, m, 5, red, 1, blue, 1, 0, '1')",
	     "error: incorrect type for argument 9 to function CreatePointLight, expected LightShadowType shadow_type"},
	    {"return qv.CreatePointLight(s, m, 5, red, 1, blue, 1, 0, 1.0)",
	     "error: incorrect type for argument 9 to function CreatePointLight, expected LightShadowType shadow_type"},
	    {"return qv.CreateSpotLight(s, m, 5, red, 0.5, red, blue)",
	     "error: incorrect type for argument 4 to function CreateSpotLight, expected float inner_angle or float "
	     "inner_angle"},
	    {"return qv.CreateSpotLight(s, m, 5, red, 0.5)",
	     "error: incorrect type for argument 4 to function CreateSpotLight, expected float inner_angle"},
	    {"return qv.CreateSpotLight(s, m, 5, 0.25, 0.5, red, 'x')",
	     "error: incorrect type for argument 7 to function CreateSpotLight, expected Color specular or float "
	     "diffuse_intensity"},
	    {"return qv.CreateLinearLight(s, m, red, 'x')",
	     "error: incorrect type for argument 4 to function CreateLinearLight, expected Color specular or float "
	     "diffuse_intensity"},
	    {"return qv.CreateLinearLight(s, m, red, 2, blue, 3, 4, qv.LST_Map, 0.5, red)",
	     "error: incorrect type for argument 10 to function CreateLinearLight, expected Vec4 pssm_split"},
	    {"return qv.CreateLinearLight(s, m, red, blue, 0, 0, 0.5, red)",
	     "error: incorrect type for argument 8 to function CreateLinearLight, expected Vec4 pssm_split"},
	});
	// No row above assigns s, so this is still the empty scene made in SetUp.
	qv::Scene *scene = GlobalScene("s");
	ASSERT_NE(scene, nullptr);
	// Several rows fail at a late argument, so a creator that made its node before checking the
	// rest would leave it behind and be caught here.
	EXPECT_EQ(scene->GetNodeCount(), 0u) << "a refused call creates nothing";
}

// Covers the creators that attach more than a light or camera. In the root test, a has a transform
// and no parent and is adopted, c already hangs under a and stays there, and b has no transform
// and is not given one. The root must be created last, after the nodes it is to adopt.
TEST_P(BuildingScripts, ObjectsScriptsAndRoots) {
	// Materials may come as a MaterialList or a plain table, and an empty table counts as an empty
	// list; a wrong element is reported with both accepted types. A script node gets no transform,
	// and its path is empty when left out. Names and paths must be real strings, so 5 is refused.
	// The mass of a physics node is 1 unless given.
	expect({
	    {"local n = qv.CreateObject(s, m, box, {}) local o = n:GetObject() "
	     "return n:GetName(), o:GetMaterialCount(), o:GetModelRef() == box, n:HasTransform()",
	     "Object, 0, true, true"},
	    {"local l = qv.MaterialList() l:push_back(qv.Material()) return qv.CreateObject(s, m, box, l):GetObject()"
	     ":GetMaterialCount(), qv.CreateObject(s, m, box, {qv.Material(), qv.Material()}):GetObject()"
	     ":GetMaterialCount()",
	     "1, 2"},
	    {"return qv.CreateObject(s, m, box, {1})",
	     "error: incorrect type for argument 4 to function CreateObject, expected MaterialList materials or "
	     "LuaTableOfMaterial TableOf_materials"},
	    {"return qv.CreateObject(s, m, box)", "error: incorrect number of arguments to function CreateObject"},
	    {"local n = qv.CreateScript(s) return n:GetName(), n:HasTransform(), n:GetScriptCount(), "
	     "n:GetScript(0):GetPath()",
	     "Script, false, 1, "},
	    {"return qv.CreateScript(s, 'logic.lua'):GetScript(0):GetPath()", "logic.lua"},
	    {"return qv.CreateScript(s, 5)",
	     "error: incorrect type for argument 2 to function CreateScript, expected string path"},
	    {"return qv.CreateScript(s, 'a', 'b')", "error: incorrect number of arguments to function CreateScript"},
	    // Physics: the object node renamed, a rigid body, collision slot 0.
	    {"local n = qv.CreatePhysicSphere(s, 0.5, m, box, {}) local c = n:GetCollision(0) return n:GetName(), "
	     "n:GetRigidBody():IsValid(), c:GetType() == qv.CT_Sphere, c:GetRadius(), c:GetMass(), "
	     "n:GetObject():GetModelRef() == box",
	     "Physic Sphere, true, true, 0.5, 1.0, true"},
	    {"local n = qv.CreatePhysicCube(s, qv.Vec3(1, 2, 3), m, box, qv.MaterialList(), 4) local c = n:GetCollision(0) "
	     "return n:GetName(), c:GetType() == qv.CT_Cube, c:GetMass()",
	     "Physic Cube, true, 4.0"},
	    {"return qv.CreatePhysicCube(s, 1, m, box, {})",
	     "error: incorrect type for argument 2 to function CreatePhysicCube, expected Vec3 size or Vec3 size"},
	    {"return qv.CreatePhysicSphere(s, 1, m, box, {}, 'x')",
	     "error: incorrect type for argument 6 to function CreatePhysicSphere, expected float mass"},
	    {"return qv.CreatePhysicSphere(s, 1, m, box, 1)",
	     "error: incorrect type for argument 5 to function CreatePhysicSphere, expected MaterialList materials or "
	     "LuaTableOfMaterial TableOf_materials"},
	});
	// The root adopts every parentless node with a transform, and no other.
	expect({
	    {"r = qv.Scene() a = r:CreateNode('a') a:SetTransform(r:CreateTransform()) b = r:CreateNode('b') "
	     "c = r:CreateNode('c') c:SetTransform(r:CreateTransform(qv.Vec3(0, 0, 0))) c:GetTransform():SetParent(a) "
	     "root = qv.CreateSceneRootNode(r, 'root', m) "
	     "return root:GetName(), a:GetTransform():GetParent() == root, c:GetTransform():GetParent() == a, "
	     "b:HasTransform(), root:GetTransform():GetParent() == qv.NullNode",
	     "root, true, true, false, false"},
	    {"return qv.CreateSceneRootNode(r, 5, m)",
	     "error: incorrect type for argument 2 to function CreateSceneRootNode, expected string name"},
	});
}

// The rows depend on their order because they load into the same s. The first checks that 'level'
// is absent, and the second, with LSSF_All, brings it in as 1; swapped, the first check would find
// the value already there. A missing file is no Lua error: the node is still made and named after
// the path, and the second result is false.
TEST_P(BuildingScripts, InstancesLoadWithTheirFlags) {
	{
		// The inner scene and its resources end with this block, so what the scripts find later
		// can come from the saved file alone.
		qv::Scene inner;
		// Looked up by this name in the host scene, to show that the nodes of the file arrived.
		inner.CreateNode("inner");
		// The value that tells the two flag sets apart: the default flags leave it out and
		// LSSF_All loads it.
		inner.SetValue("level", "1");
		qv::PipelineResources resources;
		// Saved with LSSF_All so that the key/value is really in the file. Otherwise its absence
		// after the default load would prove nothing about the flags.
		ASSERT_TRUE(qv::SaveSceneBinaryToFile(Path("inner.scn").c_str(), inner, resources, qv::LSSF_All, false));
	}
	// Five arguments: nodes and animations only, so the file's key/values stay out of the host scene.
	expect({
	    {"local n, ok = qv.CreateInstanceFromAssets(s, m, 'inner.scn', res, pi) "
	     "return n:GetName(), ok, n:GetInstance():GetPath(), s:GetNode('inner'):IsValid(), s:GetValue('level')",
	     "inner.scn, true, inner.scn, true, "},
	    {"local n, ok = qv.CreateInstanceFromFile(s, m, dir .. '/inner.scn', res, pi, qv.LSSF_All) "
	     "return ok, s:GetValue('level')",
	     "true, 1"},
	    {"local n, ok = qv.CreateInstanceFromAssets(s, m, 'missing.scn', res, pi) return n:GetName(), ok",
	     "missing.scn, false"},
	    {"return qv.CreateInstanceFromAssets(s, m, 5, res, pi)",
	     "error: incorrect type for argument 3 to function CreateInstanceFromAssets, expected string name"},
	    {"return qv.CreateInstanceFromFile(s, m, 'x', res, pi, 5.0)",
	     "error: incorrect type for argument 6 to function CreateInstanceFromFile, expected uint32_t flags"},
	    {"return qv.CreateInstanceFromFile(s, m, 'x', res)",
	     "error: incorrect number of arguments to function CreateInstanceFromFile"},
	});
}

} // namespace
