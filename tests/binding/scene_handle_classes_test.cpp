// The transform, camera, object and light component handles and their value records as scripts see them,
// through the module and the embedded instance alike. Dead handles never raise: the engine warns and gives
// its default.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/scene/scene.h"
#include "lua_harness.h"
#include "engine/geometry/warning_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::bind::Copy;
using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);

// One instance of the interface under the global qv, with its own conversions.
struct Binding {
	// Ends the test's name through the suite's name generator, so it must be unique in the table
	// and hold only letters, digits and underscores.
	const char *name;
	// Opens the interface in a new state and leaves the stack as it was. luaL_requiref pushes the
	// module besides setting the global, which is why the module's entry pops one value.
	void (*open)(lua_State *L);
	// The table below fills these by position and they all have one type, so two conversions in
	// the wrong order would still compile. Tests take them through GetParam(), which pairs each
	// push with the instance that SetUp opened.
	FromC node, transform, camera, object, light, collision, script, pipeline_info;
};

// Each entry runs every test of the suite once, so an expected text has to hold for both
// instances. The lambdas capture nothing, which is what lets them turn into the plain function
// pointer of open.
const Binding bindings[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }, gen_from_c_Node,
     gen_from_c_Transform, gen_from_c_Camera, gen_from_c_Object, gen_from_c_Light, gen_from_c_Collision, gen_from_c_Script,
     gen_from_c_PipelineInfo},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_Node, qv_lua_from_c_Transform,
     qv_lua_from_c_Camera, qv_lua_from_c_Object, qv_lua_from_c_Light, qv_lua_from_c_Collision, qv_lua_from_c_Script,
     qv_lua_from_c_PipelineInfo},
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it a failure would
// show the struct as raw bytes.
void PrintTo(const Binding &binding, std::ostream *os) { *os << binding.name; }

// Members are destroyed in reverse order, so the Lua state goes before the scene and boxes left in
// it are finalized while the scene still lives, unless the test has reset the scene itself. L is
// read from lua and must stay declared after it.
struct SceneHandleClasses : ::testing::TestWithParam<Binding> {
	// Held by pointer so that a test can destroy the scene with reset() while the Lua state and
	// its boxes live on.
	std::unique_ptr<qv::Scene> scene = std::make_unique<qv::Scene>();
	qv_test::LuaState lua;
	lua_State *L = lua.L;

	void SetUp() override { GetParam().open(L); }
	// Pushes a copy of the handle and names it as a global; lua_setglobal pops what from_c pushed.
	// Copy is needed because the parameter dies on return. The handle passes through a void
	// pointer, so the compiler can't notice a conversion that doesn't fit its type.
	template <class Handle> void set(const char *name, FromC from_c, Handle handle) {
		from_c(L, &handle, Copy);
		lua_setglobal(L, name);
	}
	// Runs the cases in order in one Lua state, so globals and scene changes carry over and a
	// later case may build on an earlier one. Results are compared as text joined by commas, which
	// also tells a float from an integer: 4.0 is not 4. A failed case doesn't stop the rest.
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
	// Checks the result and the whole list of warnings, in order and with repeats, so an empty
	// list states that the chunk warns about nothing. The log is made before the chunk runs and
	// lasts for this one call.
	void expect_warned(const char *chunk, const char *expected, const std::vector<std::string> &warnings) {
		qv_test::WarningLog log;
		EXPECT_EQ(lua.run(chunk), expected) << chunk;
		EXPECT_EQ(log.messages, warnings) << chunk;
	}
	// Lua frees an object with a finalizer only in the cycle after the one that finalized it,
	// hence two full collections.
	void collect() { lua.run("collectgarbage() collectgarbage()"); }
	// A node with a transform of its own, both pushed under the given names.
	qv::Node node_with_transform(const char *node_name, const char *transform_name) {
		qv::Node node = scene->CreateNode(node_name);
		const qv::Transform transform = scene->CreateTransform();
		// The node and the script's transform now name the same component, so a change made
		// through the transform global shows in what the node computes.
		node.SetTransform(transform);
		set(node_name, GetParam().node, node);
		set(transform_name, GetParam().transform, transform);
		return node;
	}
};

// The generator replaces the default index with the binding's name, giving for example
// Instances/SceneHandleClasses.ValueRecords/module.
INSTANTIATE_TEST_SUITE_P(Instances, SceneHandleClasses, ::testing::ValuesIn(bindings),
                         [](const auto &info) { return std::string(info.param.name); });

// Needs nothing from the scene: records are plain values made by constructors without arguments.
// They take what they are given, such as a zfar of -5, and two records with equal contents are
// still unequal, since == goes by identity. The near plane is formatted because 0.01 has no exact
// float value and would print with stray digits.
TEST_P(SceneHandleClasses, ValueRecords) {
	expect({
	    {"local r = qv.TransformTRS() return r.pos.x, r.pos.y, r.pos.z, r.rot.x, r.rot.y, r.rot.z, r.scl.x, r.scl.y, r.scl.z",
	     "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0"},
	    {"qv.TransformTRS(1)", "error: incorrect number of arguments to TransformTRS constructor"},
	    // A member read refers into the record.
	    {"local r = qv.TransformTRS() local p = r.pos p.x = 5 r.scl = qv.Vec3(2, 3, 4) return r.pos.x, r.scl.z", "5.0, 4.0"},
	    {"qv.TransformTRS().rot = 1", "error: incorrect type for argument 1 to set member rot of TransformTRS, expected Vec3 rot"},
	    {"local d = getmetatable(qv.TransformTRS()).__debugger_extand(qv.TransformTRS()) return #d, d[1], d[2], d[3]",
	     "3, pos, rot, scl"},
	    {"local z = qv.CameraZRange() return string.format('%.2f %g', z.znear, z.zfar)", "0.01 1000"},
	    {"qv.CameraZRange(1, 2)", "error: incorrect number of arguments to CameraZRange constructor"},
	    {"qv.CameraZRange().znear = 'x'",
	     "error: incorrect type for argument 1 to set member znear of CameraZRange, expected float znear"},
	    {"local z = qv.CameraZRange() z.zfar = -5 return z.zfar", "-5.0"},
	    {"local z = qv.CameraZRange() z.znear = 2 local d = getmetatable(z).__debugger_extand(z) "
	     "return d[1], d[2], d.znear, d.zfar",
	     "znear, zfar, 2.0, 1000.0"},
	    {"local a = qv.CameraZRange() return a == a, a == qv.CameraZRange()", "true, false"},
	});
}

// The cases form a chain. The first sets x to 1, which the record case reads back as its value
// before SetTRS; SetPosRot then leaves y at 8 for the case after it. The parentheses around
// GetPosRot there keep just the first of its two results, the position.
TEST_P(SceneHandleClasses, TransformMovesAndCopiesItsRecord) {
	node_with_transform("n", "t");
	expect({
	    {"t:SetPos(qv.Vec3(1, 2, 3)) local p = t:GetPos() return p.x, p.y, p.z", "1.0, 2.0, 3.0"},
	    {"t:SetRot(qv.Vec3(0, 1, 0)) t:SetScale(qv.Vec3(2, 2, 2)) return t:GetRot().y, t:GetScale().x", "1.0, 2.0"},
	    // The record is a copy: its change reaches the transform only through SetTRS.
	    {"local trs = t:GetTRS() trs.pos.x = 5 local before = t:GetPos().x t:SetTRS(trs) return before, t:GetPos().x",
	     "1.0, 5.0"},
	    {"t:SetPosRot(qv.Vec3(7, 8, 9), qv.Vec3(0, 0, 1)) local p, r = t:GetPosRot() return p.x, p.z, r.z", "7.0, 9.0, 1.0"},
	    {"return (t:GetPosRot()).y", "8.0"},
	    {"t:SetWorld(qv.TranslationMat4(qv.Vec3(4, 5, 6))) return qv.GetT(t:GetWorld()).y", "5.0"},
	    {"t:SetLocal(qv.TranslationMat4(qv.Vec3(1, 1, 1))) return t:GetPos().z", "1.0"},
	    {"return t:IsValid(), t:GetPos(1)", "error: incorrect number of arguments to method GetPos of Transform"},
	});
}

TEST_P(SceneHandleClasses, TransformParents) {
	node_with_transform("parent", "parent_t");
	node_with_transform("child", "child_t");
	// A transform without a parent still returns a Node, an invalid one whose uid is 4294967295,
	// the largest 32-bit value and the same that NullNode gives.
	expect({
	    {"child_t:SetParent(parent) return child_t:GetParent() == parent", "true"},
	    {"child_t:ClearParent() local p = child_t:GetParent() return p:IsValid(), p:GetUid()", "false, 4294967295"},
	});
	// The link has to be made again because the case above cleared it. The second call would close
	// a loop, so it is refused with a warning and parent_t stays without a parent.
	expect_warned("child_t:SetParent(parent) parent_t:SetParent(child) return parent_t:GetParent():IsValid()", "false",
	              {"Cyclical reference detected"});
}

// Float parameters take a numeric string, as in SetFov('0.5').
TEST_P(SceneHandleClasses, CameraSettings) {
	set("cam", GetParam().camera, scene->CreateCamera());
	// The clamp cases in numbers: a near plane of 0 is raised to 0.0001, and a near plane of 20
	// with a far plane of 10 comes back as 9.9999, just under the far one. The last case relies on
	// the far plane of 10 left by these, and shows that the range read from the camera is a copy.
	expect({
	    {"cam:SetFov('0.5') return cam:GetFov()", "0.5"},
	    {"cam:SetIsOrthographic(true) cam:SetSize(3) return cam:GetIsOrthographic(), cam:GetSize()", "true, 3.0"},
	    {"cam:SetZFar(50) cam:SetZNear(2) return cam:GetZNear(), cam:GetZFar()", "2.0, 50.0"},
	    // The camera clamps what it is given; the script's record keeps its values.
	    {"local z = qv.CameraZRange() z.znear = 0 z.zfar = 10 cam:SetZRange(z) local got = cam:GetZRange() "
	     "return string.format('%g %g %g %g', z.znear, z.zfar, got.znear, got.zfar)",
	     "0 10 0.0001 10"},
	    {"local z = qv.CameraZRange() z.znear = 20 z.zfar = 10 cam:SetZRange(z) local got = cam:GetZRange() "
	     "return string.format('%g %g %.4f %.4f', z.znear, z.zfar, got.znear, got.zfar)",
	     "20 10 9.9999 10.0000"},
	    {"local z = cam:GetZRange() z.zfar = 99 return cam:GetZFar()", "10.0"},
	});
}

TEST_P(SceneHandleClasses, ObjectMaterialsAndBones) {
	// An empty model reference with two default materials: the slots exist without any model being
	// loaded, which is also why GetMinMax reports false below.
	qv::Object object = scene->CreateObject(qv::ModelRef{}, {qv::Material{}, qv::Material{}});
	object.SetMaterialName(1, "metal");
	// Valid bone indices are now 0 and 1, so GetBoneCount() used as an index is the first one out
	// of range.
	object.SetBoneCount(2);
	set("o", GetParam().object, object);
	set("bone", GetParam().node, scene->CreateNode("bone"));
	// Out of range, SetBone returns false and GetBone an invalid node, with no error raised. A
	// slot added by SetMaterialCount has an empty name. The box of a failed GetMinMax is inverted,
	// with the largest float as minimum and its negative as maximum. The last case shows that
	// bones survive both the new bone count and the cleared model reference.
	expect({
	    {"return o:IsValid(), o:GetMaterialCount(), o:GetMaterialName(1), o:GetModelRef() == o:GetModelRef()",
	     "true, 2, metal, true"},
	    // SetMaterial copies: a later change of the script's material stays with the script.
	    {"local m = qv.Material() qv.SetMaterialWriteZ(m, false) o:SetMaterial(0, m) qv.SetMaterialWriteZ(m, true) "
	     "o:SetMaterialName(0, 'glass') return o:GetMaterialName(0)",
	     "glass"},
	    {"o:SetMaterialCount(3) return o:GetMaterialCount(), o:GetMaterialName(2)", "3, "},
	    {"return o:SetBone(1, bone), o:GetBone(1) == bone, o:SetBone(o:GetBoneCount(), bone), o:GetBone(5):IsValid()",
	     "true, true, false, false"},
	    {"o:SetBoneCount(4) return o:GetBoneCount()", "4"},
	    {"local ok, box = o:GetMinMax(qv.PipelineResources()) return ok, box.mn.x, box.mx.y", "false, 3.4028234663853e+38, -3.4028234663853e+38"},
	    {"o:ClearModelRef() return o:GetBone(1) == bone", "true"},
	});
}

TEST_P(SceneHandleClasses, LightSettings) {
	set("l", GetParam().light, scene->CreateLight());
	// Enumerators reach scripts as plain integers, so both getters print 1. The last case pins
	// that the shadow bias accessors are not exposed: looking up an unknown member gives nil and
	// raises nothing.
	expect({
	    {"l:SetType(qv.LT_Spot) l:SetShadowType(qv.LST_Map) return l:GetType(), l:GetShadowType()", "1, 1"},
	    {"l:SetDiffuseColor(qv.Color(1, 0.5, 0, 1)) l:SetSpecularColor(qv.Color.Red) "
	     "return l:GetDiffuseColor().g, l:GetSpecularColor().r",
	     "0.5, 1.0"},
	    {"l:SetDiffuseIntensity(2) l:SetSpecularIntensity('3') l:SetRadius(4) l:SetPriority(5) "
	     "return l:GetDiffuseIntensity(), l:GetSpecularIntensity(), l:GetRadius(), l:GetPriority()",
	     "2.0, 3.0, 4.0, 5.0"},
	    {"l:SetInnerAngle(0.25) l:SetOuterAngle(0.5) l:SetShadowNear(1) l:SetShadowFar(2) "
	     "return l:GetInnerAngle(), l:GetOuterAngle(), l:GetShadowNear(), l:GetShadowFar()",
	     "0.25, 0.5, 1.0, 2.0"},
	    // The split comes back as a copy.
	    {"l:SetPSSMSplit(qv.Vec4(1, 2, 3, 4)) local s = l:GetPSSMSplit() s.x = 9 return l:GetPSSMSplit().x", "1.0"},
	    {"return l.GetShadowBias, l.SetShadowBias", "nil, nil"},
	});
}

TEST_P(SceneHandleClasses, NodeIdentityAndComponents) {
	qv::Node node = node_with_transform("n", "t");
	set("again", GetParam().node, node);
	set("bare", GetParam().node, scene->CreateNode("bare"));
	set("l", GetParam().light, scene->CreateLight());
	// Pushed while alive and destroyed afterwards, so the script is left with a handle whose
	// reference is stale although its scene still exists.
	qv::Node dead = scene->CreateNode("dead");
	set("dead", GetParam().node, dead);
	scene->DestroyNode(dead.ref);
	// The uid of a node is the slot index of its reference. Handing the index to the script lets
	// it check that GetUid still answers for a destroyed node.
	lua_pushinteger(L, dead.ref.idx);
	lua_setglobal(L, "dead_slot");
	// Two boxes of one node are equal under == but are not the same Lua object. Flags are cut to
	// 32 bits, so (1 << 32) + 4 is stored as 4. RemoveLight detaches the light without destroying
	// it. GetInstanceSceneView gives a usable view even without an instance, which is why the
	// error in that chain comes from GetNodes.
	expect({
	    {"return n == again, rawequal(n, again), n == bare, n:GetName(), bare:GetName()", "true, false, false, n, bare"},
	    {"return qv.NullNode:GetUid(), dead:GetUid() == dead_slot, dead:IsValid()", "4294967295, true, false"},
	    {"n:SetName('renamed') n:SetFlags((1 << 32) + 4) return n:GetName(), n:GetFlags()", "renamed, 4"},
	    {"n:Disable() local off = n:IsEnabled() n:Enable() return off, n:IsEnabled(), n:IsItselfEnabled()",
	     "false, true, true"},
	    {"return n:HasTransform(), n:GetTransform() == t, bare:HasTransform(), bare:GetTransform():IsValid()",
	     "true, true, false, false"},
	    {"bare:SetLight(l) local had = bare:HasLight() bare:RemoveLight() return had, bare:HasLight(), l:IsValid()",
	     "true, false, true"},
	    {"local ok, box = bare:GetMinMax(qv.PipelineResources()) return ok, box.mn.x, box.mn.y, box.mn.z, box.mx.x, box.mx.z",
	     "false, 3.4028234663853e+38, 3.4028234663853e+38, 3.4028234663853e+38, -3.4028234663853e+38, "
	     "-3.4028234663853e+38"},
	    // The stored matrix, then one computed now from the transform.
	    {"n:SetWorld(qv.TranslationMat4(qv.Vec3(1, 2, 3))) t:SetPos(qv.Vec3(7, 0, 0)) "
	     "return qv.GetT(n:GetWorld()).z, qv.GetT(n:ComputeWorld()).x",
	     "3.0, 7.0"},
	    {"return n:IsInstantiatedBy():IsValid(), n:HasInstance(), n:GetInstanceSceneAnim('walk') == qv.InvalidSceneAnimRef",
	     "false, false, true"},
	    {"return #n:GetInstanceSceneView():GetNodes(nil)", "error: incorrect type for argument 1 to method GetNodes of SceneView, expected Scene scene"},
	    {"return qv.Node.GetName", "nil"},
	    {"qv.Node()", "error: attempt to call a table value (field 'Node')"},
	});
}

TEST_P(SceneHandleClasses, NodeSlotLists) {
	qv::Node node = scene->CreateNode("n");
	set("n", GetParam().node, node);
	set("s", GetParam().script, scene->CreateScript("a.lua"));
	set("other", GetParam().script, scene->CreateScript("b.lua"));
	set("c", GetParam().collision, scene->CreateCollision());
	// The count is the last used slot plus one. With slots 0 and 1 filled, removing 0 leaves a gap
	// and a count of 2; removing 1 then drops both and gives 0. Removal by handle shifts nothing,
	// so the other script stays in slot 2. A collision set at 3 makes four slots, and setting the
	// same one at 0 moves it, which trims the count to 1.
	expect({
	    {"n:SetScript(0, s) n:SetScript(1, other) n:RemoveScript(0) return n:GetScriptCount(), n:GetScript(0):IsValid()",
	     "2, false"},
	    {"n:RemoveScript(1) return n:GetScriptCount()", "0"},
	    {"n:SetScript(0, s) n:SetScript(1, other) n:RemoveScript(1) return n:GetScriptCount(), n:GetScript(0) == s", "1, true"},
	    {"n:SetScript(0, s) n:SetScript(1, s) n:SetScript(2, other) n:RemoveScript(s) "
	     "return n:GetScriptCount(), n:GetScript(2) == other",
	     "3, true"},
	    {"n:SetCollision(3, c) local count = n:GetCollisionCount() n:SetCollision(0, c) "
	     "return count, n:GetCollisionCount(), n:GetCollision(0) == c, n:GetCollision(7):IsValid()",
	     "4, 1, true, false"},
	    {"n:RemoveCollision(c) return n:GetCollisionCount()", "0"},
	});
}

TEST_P(SceneHandleClasses, ObjectMaterialBoxes) {
	qv::Object object = scene->CreateObject(qv::ModelRef{}, {qv::Material{}, qv::Material{}});
	object.SetMaterialName(1, "metal");
	set("o", GetParam().object, object);
	// A slot can be asked for by integer or by name, and both ways reach the same material. A
	// float is refused even when whole. The write flag of slot 0 is left false here, which the
	// cases on kept boxes read back later.
	expect({
	    // A slot's box is the slot itself.
	    {"qv.SetMaterialWriteZ(o:GetMaterial(1), false) return qv.GetMaterialWriteZ(o:GetMaterial(1)), "
	     "qv.GetMaterialWriteZ(o:GetMaterial('metal'))",
	     "false, false"},
	    {"local m = qv.Material() qv.SetMaterialWriteZ(m, false) o:SetMaterial(0, m) qv.SetMaterialWriteZ(m, true) "
	     "return qv.GetMaterialWriteZ(o:GetMaterial(0))",
	     "false"},
	    // Outside the slots: a box of its own, so a write never reaches the engine's shared default.
	    {"local d = o:GetMaterial(9) qv.SetMaterialWriteZ(d, false) return qv.GetMaterialWriteZ(o:GetMaterial(9)), "
	     "o:GetMaterialCount()",
	     "true, 2"},
	    {"return o:GetMaterial(1.0)",
	     "error: incorrect type for argument 1 to method GetMaterial of Object, expected size_t slot_idx or string name"},
	    {"return o:GetMaterial()", "error: incorrect number of arguments to method GetMaterial of Object"},
	});
	// An unknown name gives nil and a warning, unlike an index out of range, which gives a default
	// material.
	expect_warned("return o:GetMaterial('none')", "nil", {"Object has no material named 'none'"});
	// A kept slot box is refused once the slots may have moved, and once the scene is gone.
	const char *const refused = "error: incorrect type for argument 1 to function GetMaterialWriteZ, expected Material mat";
	// Resizing refuses boxes fetched by index and by name alike, even though both slots still
	// exist. The last case fetches kept again so that it works up to the reset below; otherwise
	// its refusal there would prove nothing about the scene.
	expect({
	    {"kept = o:GetMaterial(0) by_name = o:GetMaterial('metal') return qv.GetMaterialWriteZ(kept)", "false"},
	    {"o:SetMaterialCount(8) return qv.GetMaterialWriteZ(kept)", refused},
	    {"return qv.GetMaterialWriteZ(by_name)", refused},
	    {"kept = o:GetMaterial(0) return qv.GetMaterialWriteZ(kept)", "false"},
	});
	scene.reset();
	expect({{"return qv.GetMaterialWriteZ(kept)", refused}});
	// The object's own box still passes the type check; it is the engine that finds the scene
	// gone, warns, and gives a default material, whose write flag is true.
	expect_warned("return qv.GetMaterialWriteZ(o:GetMaterial(0))", "true", {"Orphaned object component"});
	// A single nil clears all three names, since Lua fills missing values with nil. The boxes are
	// then finalized with the scene already gone.
	lua.run("o, kept, by_name = nil");
	collect();
}

// Every setter's type text with the argument count texts, over the classes of this file.
TEST_P(SceneHandleClasses, ArgumentTypeTexts) {
	node_with_transform("n", "t");
	set("cam", GetParam().camera, scene->CreateCamera());
	// Both formats take the method and then the expected type. They are not literals where
	// snprintf uses them, so the compiler may not check that the count of %s matches the
	// arguments.
	const char *const tr = "error: incorrect type for argument 1 to method %s of Transform, expected %s";
	const char *const ca = "error: incorrect type for argument 1 to method %s of Camera, expected %s";
	struct Row {
		const char *chunk, *format, *method, *type;
	};
	// Each chunk passes the right number of arguments, so that the type check is what answers. A
	// nil that is written out counts as an argument: SetSize(nil) gives a type error, not a count
	// error.
	for (const Row &row : {
	         Row{"t:SetPos(1)", tr, "SetPos", "Vec3 T"},
	         Row{"t:SetRot(qv.Vec4())", tr, "SetRot", "Vec3 R"},
	         Row{"t:SetScale('1')", tr, "SetScale", "Vec3 S"},
	         Row{"t:SetTRS(qv.Vec3())", tr, "SetTRS", "TransformTRS TRS"},
	         Row{"t:SetPosRot(nil, qv.Vec3())", tr, "SetPosRot", "Vec3 pos"},
	         Row{"t:SetParent(t)", tr, "SetParent", "Node n"},
	         Row{"t:SetWorld(qv.Mat3())", tr, "SetWorld", "Mat4 world"},
	         Row{"t:SetLocal({})", tr, "SetLocal", "Mat4 local"},
	         Row{"cam:SetZNear({})", ca, "SetZNear", "float v"},
	         Row{"cam:SetZFar('far')", ca, "SetZFar", "float v"},
	         Row{"cam:SetFov(true)", ca, "SetFov", "float v"},
	         Row{"cam:SetSize(nil)", ca, "SetSize", "float v"},
	         Row{"cam:SetZRange(qv.TransformTRS())", ca, "SetZRange", "CameraZRange z"},
	         Row{"cam:SetIsOrthographic(1)", ca, "SetIsOrthographic", "bool v"},
	     }) {
		// snprintf cuts a text that is too long instead of overrunning the buffer, and a cut text
		// would then fail the comparison.
		char expected[256];
		std::snprintf(expected, sizeof expected, row.format, row.method, row.type);
		EXPECT_EQ(lua.run(row.chunk), expected) << row.chunk;
	}
	set("o", GetParam().object, scene->CreateObject());
	set("l", GetParam().light, scene->CreateLight());
	// Copied into its box, so the script's value doesn't depend on this local. The rows below use
	// it, with r, as valid arguments around the wrong one.
	qv::PipelineInfo pipeline;
	GetParam().pipeline_info(L, &pipeline, Copy);
	lua_setglobal(L, "pipeline");
	lua.run("r = qv.PipelineResources()");
	// The Object and Node formats also take the argument's position, because some of their methods
	// are wrong in the second or third argument. The Light format fixes it at 1 and so has one %s
	// fewer.
	const char *const ob = "error: incorrect type for argument %s to method %s of Object, expected %s";
	const char *const li = "error: incorrect type for argument 1 to method %s of Light, expected %s";
	const char *const no = "error: incorrect type for argument %s to method %s of Node, expected %s";
	// The last three members fill the format in order: argument position, method, expected type.
	struct Row3 {
		const char *chunk, *format, *a, *b, *c;
	};
	// Where position 2 or 3 is expected, the arguments before it are valid, as the check reports
	// the first bad one. Integer parameters are stricter than float ones: GetBone(1.0) and
	// SetMaterialCount('2') are refused, while a float setter takes '3'.
	for (const Row3 &row : {
	         Row3{"o:SetModelRef(1)", ob, "1", "SetModelRef", "ModelRef r"},
	         Row3{"o:GetMaterialName(1.5)", ob, "1", "GetMaterialName", "size_t slot_idx"},
	         Row3{"o:SetMaterialName(0, 1)", ob, "2", "SetMaterialName", "string name"},
	         Row3{"o:SetMaterial(0, 1)", ob, "2", "SetMaterial", "Material mat"},
	         Row3{"o:SetMaterialCount('2')", ob, "1", "SetMaterialCount", "size_t count"},
	         Row3{"o:GetMinMax(nil)", ob, "1", "GetMinMax", "PipelineResources resources"},
	         Row3{"o:SetBone(0, o)", ob, "2", "SetBone", "Node node"},
	         Row3{"o:GetBone(1.0)", ob, "1", "GetBone", "size_t idx"},
	         Row3{"n:SetFlags('x')", no, "1", "SetFlags", "uint32_t flags"},
	         Row3{"n:SetName(5)", no, "1", "SetName", "string name"},
	         Row3{"n:SetTransform(n)", no, "1", "SetTransform", "Transform t"},
	         Row3{"n:SetCamera(t)", no, "1", "SetCamera", "Camera c"},
	         Row3{"n:SetObject(l)", no, "1", "SetObject", "Object o"},
	         Row3{"n:SetLight(o)", no, "1", "SetLight", "Light l"},
	         Row3{"n:SetRigidBody(o)", no, "1", "SetRigidBody", "RigidBody b"},
	         Row3{"n:SetScript(0, o)", no, "2", "SetScript", "Script s"},
	         Row3{"n:SetupInstanceFromFile(r, pipeline, 1.5)", no, "3", "SetupInstanceFromFile", "uint32_t flags"},
	         Row3{"n:SetupInstanceFromAssets(pipeline, r)", no, "1", "SetupInstanceFromAssets", "PipelineResources resources"},
	         Row3{"n:RemoveCollision(1.5)", no, "1", "RemoveCollision", "Collision c or size_t slot"},
	         Row3{"n:RemoveScript(o)", no, "1", "RemoveScript", "Script s or size_t slot"},
	         Row3{"n:ComputeCameraViewState(qv.Vec3())", no, "1", "ComputeCameraViewState", "Vec2 aspect_ratio"},
	         Row3{"n:GetInstanceSceneAnim(1)", no, "1", "GetInstanceSceneAnim", "string path"},
	     }) {
		char expected[256];
		std::snprintf(expected, sizeof expected, row.format, row.a, row.b, row.c);
		EXPECT_EQ(lua.run(row.chunk), expected) << row.chunk;
	}
	// These setters share the type text "float v", so the chunk is built from the name alone. An
	// empty table is used because a numeric string would be converted and accepted.
	for (const char *method : {"SetDiffuseIntensity", "SetSpecularIntensity", "SetRadius", "SetInnerAngle",
	                           "SetOuterAngle", "SetPriority", "SetShadowNear", "SetShadowFar"}) {
		char chunk[128], expected[256];
		std::snprintf(chunk, sizeof chunk, "l:%s({})", method);
		std::snprintf(expected, sizeof expected, li, method, "float v");
		EXPECT_EQ(lua.run(chunk), expected) << chunk;
	}
	// Enum parameters want a true integer, so 1.0 and '1' both fail. Color and Vec4 don't stand in
	// for each other in either direction. Comparing handles of two classes raises an error instead
	// of giving false, and the text names the left operand's class.
	expect({
	    {"l:SetType(1.0)", "error: incorrect type for argument 1 to method SetType of Light, expected LightType v"},
	    {"l:SetShadowType('1')",
	     "error: incorrect type for argument 1 to method SetShadowType of Light, expected LightShadowType v"},
	    {"l:SetDiffuseColor(qv.Vec4())", "error: incorrect type for argument 1 to method SetDiffuseColor of Light, expected Color v"},
	    {"l:SetSpecularColor(1)", "error: incorrect type for argument 1 to method SetSpecularColor of Light, expected Color v"},
	    {"l:SetPSSMSplit(qv.Color())", "error: incorrect type for argument 1 to method SetPSSMSplit of Light, expected Vec4 v"},
	    {"return n:GetName(1)", "error: incorrect number of arguments to method GetName of Node"},
	    {"return n:SetupInstanceFromFile(r)", "error: incorrect number of arguments to method SetupInstanceFromFile of Node"},
	    {"return o:SetBone(0)", "error: incorrect number of arguments to method SetBone of Object"},
	    {"t:SetPosRot(qv.Vec3(), 2)",
	     "error: incorrect type for argument 2 to method SetPosRot of Transform, expected Vec3 rot"},
	    {"t:SetPosRot(qv.Vec3())", "error: incorrect number of arguments to method SetPosRot of Transform"},
	    {"cam:GetFov(1)", "error: incorrect number of arguments to method GetFov of Camera"},
	    {"return t == cam", "error: incorrect type for argument 1 to == operator of Transform, expected Transform t"},
	});
}

TEST_P(SceneHandleClasses, StaleAndOrphanedHandles) {
	const qv::Transform removed = scene->CreateTransform();
	set("stale", GetParam().transform, removed);
	// Only the component goes while the scene lives on, and the warning then says invalid. Once
	// the scene itself is gone it says orphaned.
	scene->DestroyTransform(removed.ref);
	// Two calls but one warning: IsValid is the silent way to ask, and GetPos is the one that
	// warns.
	expect_warned("return stale:IsValid(), stale:GetPos().x", "false, 0.0", {"Invalid transform component"});

	node_with_transform("n", "t");
	set("cam", GetParam().camera, scene->CreateCamera());
	set("o", GetParam().object, scene->CreateObject());
	set("l", GetParam().light, scene->CreateLight());
	qv::PipelineInfo pipeline;
	GetParam().pipeline_info(L, &pipeline, Copy);
	lua_setglobal(L, "pipeline");
	// Everything above had to be pushed first, since the scene is needed to create the components.
	// From here on the boxes refer to a scene that no longer exists.
	scene.reset();
	expect_warned("return t:IsValid(), cam:IsValid()", "false, false", {});
	expect_warned("local p = t:GetPos() return p.x, p.y, p.z", "0.0, 0.0, 0.0", {"Orphaned transform component"});
	// The default record is the one a script gets from qv.TransformTRS(): position zero but scale
	// one, so not all zeros.
	expect_warned("local r = t:GetTRS() return r.pos.x, r.scl.x, r.scl.y, r.scl.z", "0.0, 1.0, 1.0, 1.0",
	              {"Orphaned transform component"});
	expect_warned("return t:GetWorld() == qv.Mat4.Identity", "true", {"Orphaned transform component"});
	expect_warned("return t:GetParent():IsValid()", "false", {"Orphaned transform component"});
	// Each getter warns for itself, so two calls on one dead camera give two equal messages.
	expect_warned("local z = cam:GetZRange() return string.format('%.2f %g', z.znear, z.zfar), cam:GetFov()",
	              "0.01 1000, 0.0", {"Orphaned camera component", "Orphaned camera component"});
	expect_warned("return o:GetMaterialCount(), o:GetMaterialName(0)", "0, ",
	              {"Orphaned object component", "Orphaned object component"});
	expect_warned("local c = l:GetDiffuseColor() return c.r, c.g, c.b, c.a", "0.0, 0.0, 0.0, 0.0",
	              {"Orphaned light component"});
	lua.run("r = qv.PipelineResources()");
	// Node handles answer with defaults too, an empty name and the identity matrix, but without
	// any warning, unlike the component handles above.
	expect_warned("return n:IsValid(), n:GetName(), n:GetWorld() == qv.Mat4.Identity, n:SetupInstanceFromFile(r, pipeline)",
	              "false, , true, true", {});
	// Dropping the last references makes the finalizers run now, inside the test and after the
	// scene's end, and not later when the state is closed.
	lua.run("t, cam, n, o, l, pipeline, stale = nil");
	collect();
}

} // namespace
