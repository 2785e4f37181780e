// The rigid body, collision, instance and script component handles, the script list, and the scene's canvas and
// environment records (read through the scene's members) as scripts see them, through the module and the
// embedded instance alike. Handles whose scene is gone or whose component was destroyed never raise: the
// engine's warning and default come back.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/scene/scene.h"
#include "lua_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;
using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);
using ToC = void (*)(lua_State *, int, void *);

// One instance of the interface under the global qv, with its own conversions.
struct Binding {
	const char *name;
	// Its address also tells the rows apart, where a test needs a converter that has no field
	// here.
	void (*open)(lua_State *L);
	// Each pushes one value for the object behind the pointer, under the given ownership policy,
	// and leaves it on the stack for the caller to name or pop.
	FromC rigid_body, collision, instance, script, scene, canvas, environment, texture_ref;
	// Hands back through its last argument a pointer to the object in the box at the given stack
	// index. The pointer is good only while that box lives.
	ToC to_c_play_anim_ref;
};

// The module row must stay first: EnvironmentCopyKeepsTheProbe compares the running row's open
// with bindings[0].open to pick its converter. A row takes its functions from one instance, since
// each has its own conversions. luaL_requiref with 1 sets the global qv and also leaves the module
// on the stack, hence the pop.
const Binding bindings[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }, gen_from_c_RigidBody,
     gen_from_c_Collision, gen_from_c_Instance, gen_from_c_Script, gen_from_c_Scene, gen_from_c_Canvas, gen_from_c_Environment,
     gen_from_c_TextureRef, gen_to_c_ScenePlayAnimRef},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_RigidBody, qv_lua_from_c_Collision,
     qv_lua_from_c_Instance, qv_lua_from_c_Script, qv_lua_from_c_Scene, qv_lua_from_c_Canvas, qv_lua_from_c_Environment,
     qv_lua_from_c_TextureRef, qv_lua_to_c_ScenePlayAnimRef},
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Binding &binding, std::ostream *os) { *os << binding.name; }

// Member order matters. Members are destroyed in reverse, so the Lua state goes, with its boxes,
// while the scene still stands; a NonOwning box would otherwise outlive what it points to. L is
// initialised from lua and so comes after it.
struct SceneComponents : ::testing::TestWithParam<Binding> {
	// Held by pointer so that a test can destroy the scene midway with reset and go on using the
	// Lua state.
	std::unique_ptr<qv::Scene> scene = std::make_unique<qv::Scene>();
	qv_test::LuaState lua;
	lua_State *L = lua.L;

	void SetUp() override { GetParam().open(L); }
	// Relies on from_c leaving one value on the stack, which lua_setglobal pops. With Copy the
	// object may die after the call; with NonOwning it has to outlive the box.
	void set(const char *name, FromC from_c, void *object, qv::bind::OwnershipPolicy policy = Copy) {
		from_c(L, object, policy);
		lua_setglobal(L, name);
	}
	// The address passed on is that of a by-value parameter, so this relies on the default Copy
	// policy: a NonOwning box would point at a parameter that is gone on return.
	template <class Handle> void set_handle(const char *name, FromC from_c, Handle handle) { set(name, from_c, &handle); }
	// Cases run in order on the one Lua state, so a global or a setting left by one case is seen
	// by the next. The values replace placeholders such as $S.
	void expect(std::initializer_list<qv_test::Case> cases, const qv_test::Values &values = {}) {
		qv_test::ExpectCases(lua, cases, values);
	}
	void expect_warned(const char *chunk, const char *expected, const std::vector<std::string> &warnings) {
		qv_test::ExpectWarned(lua, chunk, expected, warnings);
	}
	// Two passes: Lua runs a dead box's finalizer in one cycle and frees its memory only in a
	// later one.
	void collect() { lua.run("collectgarbage() collectgarbage()"); }
};

INSTANTIATE_TEST_SUITE_P(Instances, SceneComponents, ::testing::ValuesIn(bindings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(SceneComponents, RigidBodySettingsKeepTheEngineSteps) {
	set_handle("body", GetParam().rigid_body, scene->CreateRigidBody());
	// Each 8-bit setting: clamped to [0, 1] and read back as the stored multiple of 1/255.
	for (const char *setting : {"LinearDamping", "AngularDamping", "Restitution", "Friction", "RollingFriction"})
		expect(
		    {
		        {"body:Set$S(0.3) return string.format('%.6f', body:Get$S())", "0.301961"},
		        {"body:Set$S('0.6') return string.format('%.6f', body:Get$S())", "0.600000"},
		        {"body:Set$S(2) return body:Get$S()", "1.0"},
		        {"body:Set$S(-1) return body:Get$S()", "0.0"},
		        {"body:Set$S({})", "error: incorrect type for argument 1 to method Set$S of RigidBody, expected float $A"},
		        {"body:Set$S()", "error: incorrect number of arguments to method Set$S of RigidBody"},
		        {"return body:Get$S(1)", "error: incorrect number of arguments to method Get$S of RigidBody"},
		    },
		    {{"$S", setting},
		     {"$A", std::string(setting).find("Damping") != std::string::npos ? "damping"
		            : std::string(setting) == "RollingFriction"                ? "rolling_friction"
		            : std::string(setting) == "Friction"                       ? "friction"
		                                                                       : "restitution"}});
	// 258 reads back as 2 because only the low eight bits are kept (258 - 256). The type takes
	// integers only, so 1.0 is refused although it is whole, and a bool setting does not accept 1
	// for true.
	expect({
	    {"return body:IsValid(), body:GetType(), body:GetContinuousCollisionDetection()", "true, 0, false"},
	    {"body:SetType(258) return body:GetType()", "2"},
	    {"body:SetType(1.0)", "error: incorrect type for argument 1 to method SetType of RigidBody, expected RigidBodyType type"},
	    {"body:SetContinuousCollisionDetection(true) return body:GetContinuousCollisionDetection()", "true"},
	    {"body:SetContinuousCollisionDetection(1)",
	     "error: incorrect type for argument 1 to method SetContinuousCollisionDetection of RigidBody, expected bool enable"},
	});
}

TEST_P(SceneComponents, CollisionShapesAndPlacement) {
	// Kept in C++ as well, because scripts can set the size but have no GetSize to read it back.
	const qv::Collision collision = scene->CreateCollision();
	set_handle("c", GetParam().collision, collision);
	set_handle("convex", GetParam().collision, scene->CreateMeshConvexCollision("hull.physics_bin", 2.f));
	// 261 wraps to 5 in eight bits. The resource path ends at its first zero byte, so 'a\0b' reads
	// back as a. Floats accept '0.5', whereas the type refuses '1' and the path refuses the number
	// 5. Methods that scripts do not have read as nil rather than raising.
	expect({
	    {"c:SetType(261) return c:GetType()", "5"},
	    {"return convex:GetType(), convex:GetMass(), convex:GetCollisionResource()", "6, 2.0, hull.physics_bin"},
	    {"c:SetMass(3) c:SetRadius('0.5') c:SetHeight(2) return c:GetMass(), c:GetRadius(), c:GetHeight()", "3.0, 0.5, 2.0"},
	    {"c:SetCollisionResource('a\\0b') return c:GetCollisionResource()", "a"},
	    // The local transform comes back as a box of its own: changing it leaves the collision.
	    {"c:SetLocalTransform(qv.TranslationMat4(qv.Vec3(1, 2, 3))) local m = c:GetLocalTransform() "
	     "local before = qv.GetT(m) m = qv.TranslationMat4(qv.Vec3(9, 9, 9)) local t = qv.GetT(c:GetLocalTransform()) "
	     "return t.x, t.y, t.z, before.x",
	     "1.0, 2.0, 3.0, 1.0"},
	    {"c:SetSize(qv.Vec3(1, 2, 3)) return c.GetSize, c.GetPosition, c.GetFriction", "nil, nil, nil"},
	    {"c:SetLocalTransform(qv.Vec3())",
	     "error: incorrect type for argument 1 to method SetLocalTransform of Collision, expected Mat4 m"},
	    {"c:SetSize(qv.Vec4())", "error: incorrect type for argument 1 to method SetSize of Collision, expected Vec3 size"},
	    {"c:SetCollisionResource(5)",
	     "error: incorrect type for argument 1 to method SetCollisionResource of Collision, expected string path"},
	    {"c:SetType('1')", "error: incorrect type for argument 1 to method SetType of Collision, expected CollisionType type"},
	    {"c:SetMass()", "error: incorrect number of arguments to method SetMass of Collision"},
	});
	const qv::Vec3 size = collision.GetSize();
	EXPECT_EQ(size.x, 1.f);
	EXPECT_EQ(size.y, 2.f);
	EXPECT_EQ(size.z, 3.f);
}

// There are two ways to fail: "Invalid" when the scene lives but the component was destroyed,
// "Orphaned" when the scene itself is gone. IsValid answers false without a warning, which is why
// some chunks expect fewer messages than they make calls.
TEST_P(SceneComponents, StaleAndOrphanedHandlesWarnAndGiveDefaults) {
	const qv::RigidBody body = scene->CreateRigidBody();
	const qv::Collision collision = scene->CreateCollision();
	set_handle("stale_body", GetParam().rigid_body, body);
	set_handle("stale_collision", GetParam().collision, collision);
	// The boxes keep their references after this and the scene still exists, so the next reads
	// take the "Invalid" path.
	scene->DestroyRigidBody(body.ref);
	scene->DestroyCollision(collision.ref);
	expect_warned("return stale_body:GetFriction(), stale_body:GetLinearDamping()", "0.5, 0.0",
	              {"Invalid rigid body", "Invalid rigid body"});
	expect_warned("return stale_collision:GetMass(), stale_collision:IsValid()", "0.0, false", {"Invalid collision"});

	set_handle("body", GetParam().rigid_body, scene->CreateRigidBody());
	set_handle("collision", GetParam().collision, scene->CreateCollision());
	set_handle("instance", GetParam().instance, scene->CreateInstance("level.scn"));
	set_handle("script", GetParam().script, scene->CreateScript("a.lua"));
	// Fetched now because the scene is needed to reach it. Reading it after the reset is valid
	// only because handles still keep the cell allocated.
	qv::SceneRefCell *const cell = scene->GetSceneRefCell();
	scene.reset();
	EXPECT_EQ(cell->scene, nullptr); // the boxes hold the cell alone now
	expect_warned("return body:IsValid(), body:GetFriction(), body:GetContinuousCollisionDetection()", "false, 0.5, false",
	              {"Orphaned rigidBody component", "Orphaned rigidBody component"});
	expect_warned("local t = qv.GetT(collision:GetLocalTransform()) return t.x, t.y, t.z, collision:GetCollisionResource()",
	              "0.0, 0.0, 0.0, ", {"Orphaned collision component", "Orphaned collision component"});
	// The zero translation above would also fit a matrix of zeros; this comparison shows that the
	// default is the identity.
	expect_warned("return collision:GetLocalTransform() == qv.Mat4.Identity", "true", {"Orphaned collision component"});
	expect_warned("return instance:IsValid(), instance:GetPath(), instance:GetOnInstantiateAnimLoopMode()", "false, , 0",
	              {"Orphaned instance component", "Orphaned instance component"});
	expect_warned("return script:IsValid(), script:GetPath()", "false, ", {"Orphaned script component"});
	// Setters give a warning and no error too. The chunk returns nothing, hence the empty expected
	// text.
	expect_warned("script:SetPath('b.lua') body:SetFriction(1)", "",
	              {"Orphaned script component", "Orphaned rigidBody component"});
	// Six names and a single nil: Lua fills the missing values with nil, so each global lets go of
	// its box.
	lua.run("body, collision, instance, script, stale_body, stale_collision = nil");
	collect(); // the last box frees the cell (a leak or a second free shows under the address sanitizer)
}

TEST_P(SceneComponents, HandlesCompareByCellAndReference) {
	const qv::Script script = scene->CreateScript();
	set_handle("s", GetParam().script, script);
	set_handle("s_again", GetParam().script, script);
	set_handle("other_script", GetParam().script, scene->CreateScript());
	set_handle("i", GetParam().instance, scene->CreateInstance());
	set_handle("b", GetParam().rigid_body, scene->CreateRigidBody());
	set_handle("c", GetParam().collision, scene->CreateCollision());
	qv::Scene second;
	const qv::Script twin = second.CreateScript();
	// Both are the first script of a new scene, so the references match. Were they different, s ==
	// twin would be false for that reason alone and say nothing about the cell.
	ASSERT_EQ(twin.ref, script.ref); // the same reference, in another scene
	set_handle("twin", GetParam().script, twin);
	// Lua tries the left operand's __eq first, so b == c reports RigidBody and c == b Collision; a
	// mismatched type raises instead of giving false. For b == b Lua finds one and the same
	// userdata and does not consult __eq. A number compared with a userdata does not reach __eq
	// through ==, so the last case calls it directly; the left operand counts as argument 0.
	expect({
	    {"return s == s_again, rawequal(s, s_again), s == other_script, s == twin, b == b, c == c",
	     "true, false, false, false, true, true"},
	    {"return b == c", "error: incorrect type for argument 1 to == operator of RigidBody, expected RigidBody b"},
	    {"return c == b", "error: incorrect type for argument 1 to == operator of Collision, expected Collision c"},
	    {"return s == i", "error: incorrect type for argument 1 to == operator of Script, expected Script s"},
	    {"return i == s", "error: incorrect type for argument 1 to == operator of Instance, expected Instance i"},
	    {"return getmetatable(s).__eq(5, s)", "error: incorrect type for argument 0 to == operator of Script, expected Script"},
	});
}

TEST_P(SceneComponents, InstanceAndScriptSettings) {
	const qv::Instance instance = scene->CreateInstance();
	set_handle("i", GetParam().instance, instance);
	set_handle("s", GetParam().script, scene->CreateScript());
	// 258 wraps to 2. Clearing the animation leaves an empty name. The string parameters refuse
	// numbers, and the loop mode refuses both 2.0 and '2', so neither kind is converted on the way
	// in.
	expect({
	    {"i:SetPath('level.scn') i:SetOnInstantiateAnim('intro') return i:IsValid(), i:GetPath(), i:GetOnInstantiateAnim()",
	     "true, level.scn, intro"},
	    {"i:SetOnInstantiateAnimLoopMode(258) return i:GetOnInstantiateAnimLoopMode()", "2"},
	    {"i:ClearOnInstantiateAnim() return i:GetOnInstantiateAnim()", ""},
	    {"local r = i:GetOnInstantiatePlayAnimRef() return getmetatable(r).__name, r == r", "ScenePlayAnimRef, true"},
	    {"i:SetOnInstantiateAnimLoopMode(2.0)",
	     "error: incorrect type for argument 1 to method SetOnInstantiateAnimLoopMode of Instance, expected AnimLoopMode loop_mode"},
	    {"i:SetOnInstantiateAnimLoopMode('2')",
	     "error: incorrect type for argument 1 to method SetOnInstantiateAnimLoopMode of Instance, expected AnimLoopMode loop_mode"},
	    {"i:SetOnInstantiateAnim(1)",
	     "error: incorrect type for argument 1 to method SetOnInstantiateAnim of Instance, expected string anim"},
	    {"i:SetPath(5)", "error: incorrect type for argument 1 to method SetPath of Instance, expected string path"},
	    {"return i:GetPath(1)", "error: incorrect number of arguments to method GetPath of Instance"},
	    {"s:SetPath('a.lua') return s:IsValid(), s:GetPath(), s.GetParam, s.SetParam", "true, a.lua, nil, nil"},
	    {"s:SetPath(5)", "error: incorrect type for argument 1 to method SetPath of Script, expected string path"},
	    {"s:SetPath()", "error: incorrect number of arguments to method SetPath of Script"},
	});
	EXPECT_EQ(instance.GetOnInstantiateAnimLoopMode(), qv::ALM_Loop);
	// Kept in a global so that the box stays reachable: the pointer taken below is used after
	// lua_pop has removed the stack's own reference.
	lua.run("r = i:GetOnInstantiatePlayAnimRef()");
	lua_getglobal(L, "r");
	void *object = nullptr;
	GetParam().to_c_play_anim_ref(L, -1, &object);
	lua_pop(L, 1);
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(*static_cast<const qv::ScenePlayAnimRef *>(object), qv::InvalidScenePlayAnimRef);
}

TEST_P(SceneComponents, ScriptListsHoldCountedCopies) {
	qv::SceneRefCell *const cell = scene->GetSceneRefCell();
	const qv::Script a = scene->CreateScript("a.lua"), b = scene->CreateScript("b.lua");
	set_handle("a", GetParam().script, a);
	set_handle("b", GetParam().script, b);
	set_handle("i", GetParam().instance, scene->CreateInstance());
	// Clears dead boxes before the baseline is read, so that a later collection cannot lower the
	// count for reasons unrelated to the list.
	collect();
	const int32_t held = cell->count;
	// Brackets count from 1 and at counts from 0, so l[1] is a while l:at(1) is b. With two
	// elements, l[3] and l:at(2) are both just past the end and raise. The constructor takes
	// nothing or one sequence, whose elements must be scripts.
	expect({
	    {"return #qv.ScriptList({}), #qv.ScriptList()", "0, 0"},
	    {"l = qv.ScriptList({a, b}) return #l, l[1] == a, l:at(1) == b, l[2]:GetPath()", "2, true, true, b.lua"},
	    {"return l:at(2)", "error: Invalid index"},
	    {"return l[3]", "error: invalid lookup"},
	    {"l[1] = i", "error: invalid type in assignation, expected qv::Script"},
	    {"l:push_back(i)", "error: incorrect type for argument 1 to method push_back of ScriptList, expected Script v"},
	    {"return qv.ScriptList({a, i})",
	     "error: incorrect type for argument 1 to ScriptList constructor, expected LuaTableOfScript sequence"},
	    {"return qv.ScriptList({a}, {b})", "error: incorrect number of arguments to ScriptList constructor"},
	});
	// The refused constructor call with {a, i} and the refused push must leave no copy behind, or
	// the count below would be more than two above the baseline.
	collect();
	EXPECT_EQ(cell->count, held + 2); // the list's two copies
	// Replacing an element has to release the old copy and take a new one; a slip on either side
	// would show in the final count.
	lua.run("l[1] = b");
	EXPECT_EQ(lua.run("return l[1] == b, l[2] == b"), "true, true");
	lua.run("l = nil");
	collect();
	EXPECT_EQ(cell->count, held);
}

TEST_P(SceneComponents, CanvasRefersIntoTheScene) {
	set("s", GetParam().scene, scene.get(), NonOwning);
	lua.run("canvas = s.canvas canvas_again = s.canvas");
	set("canvas_copy", GetParam().canvas, &scene->canvas, Copy);
	// canvas_copy was taken before these cases, so it still reads 0.0 and true after canvas has
	// changed. canvas.color refers into the record, which is why canvas.color.r = 1 sticks. The
	// bool members refuse numbers, and clear_z refuses nil. The debugger table has 5 entries:
	// three names at 1 to 3, and values under clear_z and clear_color; color is listed by name
	// only.
	expect({
	    {"local c = canvas.color return canvas.clear_z, canvas.clear_color, c.r, c.g, c.b, c.a",
	     "true, true, 0.0, 0.0, 0.0, 1.0"},
	    {"canvas.color.r = 1 canvas.clear_z = false return canvas_copy.color.r, canvas_copy.clear_z", "0.0, true"},
	    {"return canvas == canvas_again, canvas == canvas_copy, canvas_copy == canvas_copy", "true, false, true"},
	    {"canvas.clear_z = 1", "error: incorrect type for argument 1 to set member clear_z of Canvas, expected bool clear_z"},
	    {"canvas.clear_z = nil", "error: incorrect type for argument 1 to set member clear_z of Canvas, expected bool clear_z"},
	    {"canvas.clear_color = 0",
	     "error: incorrect type for argument 1 to set member clear_color of Canvas, expected bool clear_color"},
	    {"canvas.color = qv.Vec4()", "error: incorrect type for argument 1 to set member color of Canvas, expected Color color"},
	    {"local v = getmetatable(canvas).__debugger_extand(canvas) local n = 0 for _ in pairs(v) do n = n + 1 end "
	     "return n, v[1], v[2], v[3], v.clear_z, v.clear_color",
	     "5, clear_z, clear_color, color, false, true"},
	});
	EXPECT_EQ(scene->canvas.color.r, 1.f);
	EXPECT_FALSE(scene->canvas.clear_z);
	// Assigning a whole colour writes into the scene's record, just as setting a single component
	// does.
	lua.run("canvas.color = qv.Color(0.25, 0.5, 0.75, 0.5)");
	EXPECT_EQ(scene->canvas.color.b, 0.75f);
	// A colour read from an owning copy keeps that copy alive.
	EXPECT_EQ(lua.run("local c = canvas_copy.color canvas_copy = nil collectgarbage() collectgarbage() c.g = 0.5 return c.g"),
	          "0.5");
}

TEST_P(SceneComponents, EnvironmentRefersIntoTheScene) {
	set("s", GetParam().scene, scene.get(), NonOwning);
	lua.run("env = s.environment env_again = s.environment");
	set("env_copy", GetParam().environment, &scene->environment, Copy);
	// Made-up index and generation: the reference is only stored and compared here, so no texture
	// has to exist.
	qv::TextureRef texture{{7, 3}};
	set("texture", GetParam().texture_ref, &texture);
	// '2.5' converts to a float, but 'near' and true do not. Scripts do not see probe as a member:
	// writing it raises nothing and reading it gives nil. env_copy was taken earlier, so its
	// brdf_map does not follow the assignment. The debugger table has 7 entries: five names, and
	// values under fog_near and fog_far.
	expect({
	    {"local a, f = env.ambient, env.fog_color return a.r, a.a, f.g, f.a, env.fog_near, env.fog_far",
	     "0.0, 0.0, 0.0, 0.0, 0.0, 0.0"},
	    {"env.fog_near = '2.5' env.fog_far = 40 env.ambient.g = 0.5 env.fog_color = qv.Color(1, 0, 0, 1) "
	     "return env.fog_near, env.fog_far, env.fog_color.r",
	     "2.5, 40.0, 1.0"},
	    {"env.fog_near = 'near'", "error: incorrect type for argument 1 to set member fog_near of Environment, expected float fog_near"},
	    {"env.fog_far = true", "error: incorrect type for argument 1 to set member fog_far of Environment, expected float fog_far"},
	    {"env.ambient = qv.Vec4()",
	     "error: incorrect type for argument 1 to set member ambient of Environment, expected Color ambient"},
	    {"env.fog_color = 1",
	     "error: incorrect type for argument 1 to set member fog_color of Environment, expected Color fog_color"},
	    {"env.brdf_map = 7",
	     "error: incorrect type for argument 1 to set member brdf_map of Environment, expected TextureRef brdf_map"},
	    {"env.brdf_map = texture return env.brdf_map == texture, env_copy.brdf_map == texture", "true, false"},
	    {"env.probe = 1 return env.probe", "nil"},
	    {"return env == env_again, env == env_copy", "true, false"},
	    {"local v = getmetatable(env).__debugger_extand(env) local n = 0 for _ in pairs(v) do n = n + 1 end "
	     "return n, v[1], v[2], v[3], v[4], v[5], v.fog_near, v.fog_far",
	     "7, ambient, fog_color, fog_near, fog_far, brdf_map, 2.5, 40.0"},
	});
	EXPECT_EQ(scene->environment.fog_near, 2.5f);
	EXPECT_EQ(scene->environment.ambient.g, 0.5f);
	EXPECT_EQ(scene->environment.brdf_map.ref.idx, 7u);
	EXPECT_EQ(scene->environment.brdf_map.ref.gen, 3u);
}

// A copy of the environment copies what scripts cannot see too.
TEST_P(SceneComponents, EnvironmentCopyKeepsTheProbe) {
	// Set from C++ because scripts have no access to this member.
	scene->environment.probe.type = qv::PT_Cube;
	set("env_copy", GetParam().environment, &scene->environment, Copy);
	// The global keeps the box alive after the lua_pop below, so object stays valid for the
	// checks.
	lua_getglobal(L, "env_copy");
	void *object = nullptr;
	(GetParam().open == bindings[0].open ? gen_to_c_Environment : qv_lua_to_c_Environment)(L, -1, &object);
	lua_pop(L, 1);
	ASSERT_NE(object, nullptr);
	// A different address shows that the box holds its own object; otherwise the next check would
	// only read the scene's record again.
	EXPECT_NE(object, &scene->environment);
	EXPECT_EQ(static_cast<qv::Scene::Environment *>(object)->probe.type, qv::PT_Cube);
}

} // namespace
