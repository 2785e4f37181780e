// The Scene class as scripts see it, through the module and the embedded instance alike: its box and members,
// the node queries, the creation and destruction of nodes and components, the animation playbacks and the
// key/value pairs. Scenes are made by scripts; C++ reads them through the box.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_fixture.h"
#include "lua_expect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;
using qv::bind::Owning;
using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);
using ToC = void (*)(lua_State *, int, void *);

// One instance of the interface under the global qv, with its own conversions.
struct Binding {
	// Tells the two instances apart in the test names and in failure output. GoogleTest builds the
	// test's full name from it, so it must be unique in the table and use only letters, digits and
	// underscores.
	const char *name;
	// Must leave the interface in the global qv and the Lua stack as it was, because the fixture's
	// chunks go on to look up qv by that name.
	void (*open)(lua_State *L);
	FromC scene, model_ref, texture_ref;
	// These write through an untyped pointer, so the compiler cannot notice a conversion paired
	// with the wrong class. The pairing is made by hand where object() is called.
	ToC to_scene, to_node, to_view_state, to_script, to_light, to_play_anim_ref;
};

// Both entries end in the same state by different routes. luaL_requiref with its last argument 1
// sets the global and also leaves the module on the stack, hence the pop; the embedded binder is
// handed the name directly. Entries are positional, so the order must follow the fields of
// Binding.
const Binding bindings[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }, gen_from_c_Scene,
     gen_from_c_ModelRef, gen_from_c_TextureRef, gen_to_c_Scene, gen_to_c_Node, gen_to_c_ViewState, gen_to_c_Script,
     gen_to_c_Light, gen_to_c_ScenePlayAnimRef},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_Scene, qv_lua_from_c_ModelRef,
     qv_lua_from_c_TextureRef, qv_lua_to_c_Scene, qv_lua_to_c_Node, qv_lua_to_c_ViewState, qv_lua_to_c_Script,
     qv_lua_to_c_Light, qv_lua_to_c_ScenePlayAnimRef},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes, function pointers included.
void PrintTo(const Binding &binding, std::ostream *os) { *os << binding.name; }

// Engine times are integer nanoseconds, so a step of 600000000 in the playback cases is 0.6 of
// this.
constexpr qv::time_ns Second = 1000000000;

// The fields not named here keep the defaults of SceneAnim; a caller that needs flags sets them on
// the returned value before adding it to a scene.
qv::SceneAnim NamedAnim(const char *name, qv::time_ns t_start, qv::time_ns t_end) {
	qv::SceneAnim anim;
	anim.name = name;
	anim.t_start = t_start;
	anim.t_end = t_end;
	return anim;
}

// The member order matters: L is initialised from lua, so lua must be declared first. Each test
// gets a fresh state and a fresh scene, while the cases inside one test share both and run in
// order, so later cases may rely on globals and nodes left by earlier ones.
struct SceneClass : ::testing::TestWithParam<Binding> {
	qv_test::LuaState lua;
	lua_State *L = lua.L;
	qv::Scene *scene = nullptr; // owned by the script's box s

	// A fatal failure here makes GoogleTest skip the test body, so the tests can use scene without
	// checking it again.
	void SetUp() override {
		GetParam().open(L);
		ASSERT_EQ(lua.run("s = qv.Scene() return getmetatable(s).__name"), "Scene");
		// Borrowed from the box in the global s. A chunk that reassigned s, or finalised its box,
		// would leave this pointer dangling for the C++ checks that follow.
		scene = object<qv::Scene>("s", GetParam().to_scene);
		ASSERT_NE(scene, nullptr);
	}
	// The object of the box in a global, null for any other value.
	template <class T> T *object(const char *global, ToC to_c) {
		// The value is popped before the pointer is returned, so it is the global, not the stack,
		// that keeps the box alive. The pointer must not be used after that global is cleared or
		// reassigned.
		lua_getglobal(L, global);
		void *found = nullptr;
		to_c(L, -1, &found);
		lua_pop(L, 1);
		// The cast is unchecked: T has to be the class that to_c converts to.
		return static_cast<T *>(found);
	}
	// The value arrives as an untyped pointer, so from_c must be the conversion of its real class.
	// It pushes one value, which lua_setglobal pops again, leaving the stack balanced.
	void set(const char *name, FromC from_c, void *value, qv::bind::OwnershipPolicy policy = Copy) {
		from_c(L, value, policy);
		lua_setglobal(L, name);
	}
	// Each case pairs a chunk with the text of its results, or with "error: " and the message. The
	// values replace placeholders in the chunks and in the expected text, such as $C by Transform.
	void expect(std::initializer_list<qv_test::Case> cases, const qv_test::Values &values = {}) {
		qv_test::ExpectCases(lua, cases, values);
	}
	void expect_warned(const char *chunk, const char *expected, const std::vector<std::string> &warnings) {
		qv_test::ExpectWarned(lua, chunk, expected, warnings);
	}
	// Two passes, because Lua runs the finalizer of an unreachable object in one cycle and can
	// free its memory no earlier than the next.
	void collect() { lua.run("collectgarbage() collectgarbage()"); }
};

// The generator replaces the default numeric suffix, so a failure reads as .../module or
// .../embedded instead of .../0 or .../1.
INSTANTIATE_TEST_SUITE_P(Instances, SceneClass, ::testing::ValuesIn(bindings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(SceneClass, BoxesNameTheirScene) {
	set("ref", GetParam().scene, scene, NonOwning);
	set("owned", GetParam().scene, new qv::Scene, Owning); // freed with its box
	// Equality compares the scene behind the box, not the box: ref is a second box on the same
	// scene, so == holds while rawequal does not. The self of a method counts as argument 0 in the
	// messages. Writing an unknown member raises no error and stores nothing.
	expect({
	    {"return qv.Scene(1)", "error: incorrect number of arguments to Scene constructor"},
	    {"return s == ref, rawequal(s, ref), s == qv.Scene(), s == owned, ref == ref",
	     "true, false, false, false, true"},
	    // Self of another class.
	    {"local f = s.GetNode return f(qv.Vec3(), 'a')",
	     "error: incorrect type for argument 0 to method GetNode of Scene, expected Scene"},
	    {"return s.GetNode == s.GetNode, s.Nothing", "true, nil"},
	    {"s.Nothing = 1 return s.Nothing", "nil"},
	});
	// The last owning box collected destroys its scene: what was taken from it turns stale, never dangling.
	expect({
	    {"local gone = qv.Scene() n = gone:CreateNode('kept') t = gone:CreateTransform() n:SetTransform(t) return "
	     "n:IsValid()",
	     "true"},
	});
	// The box of gone was a local of the finished chunk and is now unreachable. The globals n and
	// t still exist but do not keep it alive, which is what the next case relies on.
	collect();
	// The trailing comma and space are part of the expected text: the name of a stale node is the
	// empty string, not nil and not an error.
	expect({{"return n:IsValid(), t:IsValid(), n:GetName()", "false, false, "}});
	// Drops the stale handles along with the box that owns its scene, so that the finalizers run
	// here, within the test, and not at the closing of the state.
	lua.run("owned, n, t = nil");
	collect();
}

TEST_P(SceneClass, CanvasAndEnvironmentReferIntoTheScene) {
	// Index 4 is an arbitrary mark, looked for in the scene's environment below; no texture is
	// created for it.
	qv::TextureRef brdf{{4, 2}};
	set("brdf", GetParam().texture_ref, &brdf);
	// The order matters to the C++ checks below. The first case sets green to 0.5 and clear_z to
	// false through the member box; the third replaces the whole canvas with that of o, so clear_z
	// turns true again and green returns to the value of a new scene. The last cases finalise
	// scenes by hand to reach a member box whose scene is gone while the box itself still exists.
	expect({
	    {"local c = s.canvas c.clear_z = false c.color.g = 0.5 return s.canvas.clear_z, s.canvas.color.g",
	     "false, 0.5"},
	    {"local e = s.environment e.fog_near = 2 e.brdf_map = brdf return s.environment.fog_near", "2.0"},
	    // Assignment copies the whole value: a later change of the source does not reach the scene.
	    {"o = qv.Scene() o.canvas.clear_color = false s.canvas = o.canvas o.canvas.clear_color = true "
	     "return s.canvas.clear_color, s.canvas.clear_z",
	     "false, true"},
	    {"s.canvas = 5", "error: incorrect type for argument 1 to set member canvas of Scene, expected Canvas canvas"},
	    {"s.canvas = s.environment",
	     "error: incorrect type for argument 1 to set member canvas of Scene, expected Canvas canvas"},
	    {"s.environment = s.canvas",
	     "error: incorrect type for argument 1 to set member environment of Scene, expected Environment environment"},
	    {"s.environment = nil",
	     "error: incorrect type for argument 1 to set member environment of Scene, expected Environment environment"},
	    {"local v = getmetatable(s).__debugger_extand(s) local n = 0 for _ in pairs(v) do n = n + 1 end return n, "
	     "v[1], v[2]",
	     "2, canvas, environment"},
	    // A member box keeps its scene's box alive.
	    {"local c = qv.Scene().canvas collectgarbage() collectgarbage() c.clear_z = false return c.clear_z", "false"},
	    // Its scene destroyed by a hand call of the finalizer, the box is refused.
	    {"local gone = qv.Scene() local c = gone.canvas getmetatable(gone).__gc(gone) return c.clear_z",
	     "error: incorrect type for argument 0 to get member clear_z of Canvas, expected Canvas"},
	    {"local gone = qv.Scene() local e = gone.environment getmetatable(gone).__gc(gone) s.environment = e",
	     "error: incorrect type for argument 1 to set member environment of Scene, expected Environment environment"},
	    {"local gone = qv.Scene() getmetatable(gone).__gc(gone) return gone:GetNodeCount()",
	     "error: incorrect type for argument 0 to method GetNodeCount of Scene, expected Scene"},
	});
	// The source was set back to true after the assignment, so false here shows that the scene
	// kept the value of the moment of copying.
	EXPECT_FALSE(scene->canvas.clear_color);
	EXPECT_EQ(scene->canvas.color.g, 0.f); // replaced by the copy
	EXPECT_EQ(scene->environment.fog_near, 2.f);
	// The map was assigned through a member box, so index 4 here shows that the write reached the
	// scene itself and not a temporary.
	EXPECT_EQ(scene->environment.brdf_map.ref.idx, 4u);

	// The scene of o is still alive because the third case stored its box in a global, not in a
	// local.
	qv::Scene *other = object<qv::Scene>("o", GetParam().to_scene);
	ASSERT_NE(other, nullptr);
	other->environment.probe.type = qv::PT_Cube;
	other->environment.fog_far = 9.f;
	// Overwrites the whole environment, so the fog_near and brdf_map checked above are replaced as
	// well. Those checks therefore have to come before this line.
	lua.run("s.environment = o.environment");
	EXPECT_EQ(scene->environment.fog_far, 9.f);
	EXPECT_EQ(scene->environment.probe.type, qv::PT_Cube); // what scripts cannot see is copied too
}

TEST_P(SceneClass, NodesAndQueries) {
	// Integer parameters refuse both a float with a whole value (1.0) and a numeric string ('1').
	// The nested calls run before the outer one is refused, so these cases do leave nodes and
	// transforms behind; the closing Clear removes them, and the counts below start from zero.
	expect({
	    {"return s:GetNode(5)",
	     "error: incorrect type for argument 1 to method GetNode of Scene, expected string name"},
	    {"return s:GetNode()", "error: incorrect number of arguments to method GetNode of Scene"},
	    {"return s:GetNodeEx({})",
	     "error: incorrect type for argument 1 to method GetNodeEx of Scene, expected string path"},
	    {"return s:GetNodesWithComponent(1.0)", "error: incorrect type for argument 1 to method GetNodesWithComponent "
	                                            "of Scene, expected NodeComponentIdx idx"},
	    {"return s:GetAllNodesWithComponent('1')", "error: incorrect type for argument 1 to method "
	                                               "GetAllNodesWithComponent of Scene, expected NodeComponentIdx idx"},
	    {"return s:IsChildOf(s:CreateNode(), 1)",
	     "error: incorrect type for argument 2 to method IsChildOf of Scene, expected Node parent"},
	    {"return s:IsRoot(s:CreateTransform())",
	     "error: incorrect type for argument 1 to method IsRoot of Scene, expected Node node"},
	    {"s:Update(0.5)", "error: incorrect type for argument 1 to method Update of Scene, expected int64_t dt"},
	    {"s:ComputeCurrentCameraViewState(qv.Vec3())",
	     "error: incorrect type for argument 1 to method ComputeCurrentCameraViewState of Scene, expected Vec2 "
	     "aspect_ratio"},
	    {"s:SetProbe(1, 2, 3)",
	     "error: incorrect type for argument 1 to method SetProbe of Scene, expected TextureRef irradiance"},
	    {"s:GetMinMax()", "error: incorrect number of arguments to method GetMinMax of Scene"},
	    {"s:Clear() return s:GetAllNodeCount()", "0"},
	});
	// A failed lookup gives a Node box holding an invalid reference, not nil, so scripts can call
	// IsValid on the result without testing it first.
	lua.run("missing = s:GetNode('missing')");
	const qv::Node *missing = object<qv::Node>("missing", GetParam().to_node);
	ASSERT_NE(missing, nullptr);
	EXPECT_EQ(missing->ref, qv::InvalidNodeRef);
	EXPECT_EQ(missing->cell, scene->GetSceneRefCell()); // a handle of this scene

	// A parent with a child by transform, a bare node, and an instantiated node with a rigid body.
	lua.run("a = s:CreateNode('a') a:SetTransform(s:CreateTransform()) "
	        "b = s:CreateNode('b') b:SetTransform(s:CreateTransform()) b:GetTransform():SetParent(a) "
	        "bare = s:CreateNode('bare') "
	        "inst = s:CreateNode('inst') inst:SetFlags(0x10000) inst:SetRigidBody(s:CreateRigidBody()) "
	        "body = s:CreateNode('body') body:SetRigidBody(s:CreateRigidBody())");
	// Five nodes exist, and inst carries the flag 0x10000 that keeps it out of the plain queries:
	// 4 nodes against 5 with the All form, and 1 rigid body against 2. Component indices 7 and -1
	// give empty lists, not errors. The world position is a's (1, 2, 3) plus b's (0, 1, 0), hence
	// 1, 3, 3. The collection in the Update case runs first so that the last case counts just its
	// own transform.
	expect({
	    {"return s:GetNode('b') == b, s:GetNodeEx('a/b') == b, s:GetNodeEx('a/x'):IsValid()", "true, true, false"},
	    {"return s:GetNodeCount(), s:GetAllNodeCount(), #s:GetNodes(), #s:GetAllNodes()", "4, 5, 4, 5"},
	    {"local l = s:GetNodesWithComponent(qv.NCI_RigidBody) return #l, l[1] == body, getmetatable(l).__name",
	     "1, true, NodeList"},
	    {"return #s:GetAllNodesWithComponent(qv.NCI_RigidBody), #s:GetNodesWithComponent(qv.NCI_Transform), "
	     "#s:GetNodesWithComponent(7), #s:GetNodesWithComponent(-1)",
	     "2, 2, 0, 0"},
	    {"local c = s:GetNodeChildren(a) return #c, c[1] == b, #s:GetNodeChildren(b)", "1, true, 0"},
	    {"return s:IsRoot(bare), s:IsRoot(a), s:IsRoot(b), s:IsChildOf(b, a), s:IsChildOf(a, b)",
	     "true, true, false, true, false"},
	    // Lists are copies made at the call.
	    {"local l = s:GetNodes() s:CreateNode('late') return #l, #s:GetNodes()", "4, 5"},
	    {"a:GetTransform():SetPos(qv.Vec3(1, 2, 3)) b:GetTransform():SetPos(qv.Vec3(0, 1, 0)) s:ComputeWorldMatrices() "
	     "local t = qv.GetT(b:GetWorld()) return t.x, t.y, t.z",
	     "1.0, 3.0, 3.0"},
	    {"s:ReadyWorldMatrices() s:Update(16000000) return math.type(s:GarbageCollect())", "integer"},
	    // An unused transform goes at the next collection.
	    {"s:CreateTransform() return s:GarbageCollect(), s:GarbageCollect()", "1, 0"},
	});

	// The current camera: stored as given, read back as a node of this scene.
	lua.run("cam = s:CreateNode('cam') cam:SetTransform(s:CreateTransform(qv.Vec3(0, 1, -5))) "
	        "cam:SetCamera(s:CreateCamera(0.5, 50)) s:SetCurrentCamera(cam) s:ComputeWorldMatrices() "
	        "vs = s:ComputeCurrentCameraViewState(qv.Vec2(1, 1))");
	// The view state was computed while cam was current, so clearing the camera here does not
	// disturb vs.
	expect({
	    {"return s:GetCurrentCamera() == cam, getmetatable(vs).__name", "true, ViewState"},
	    {"s:SetCurrentCamera(qv.NullNode) return s:GetCurrentCamera():IsValid()", "false"},
	});
	// The case above left the scene without a camera; it has to be current again for the engine's
	// own computation below to match the script's.
	lua.run("s:SetCurrentCamera(cam)");
	const qv::ViewState *vs = object<qv::ViewState>("vs", GetParam().to_view_state);
	ASSERT_NE(vs, nullptr);
	// Uses the same camera, matrices and aspect ratio as the script's call, so the two results
	// must agree byte for byte.
	const qv::ViewState engine = scene->ComputeCurrentCameraViewState({1.f, 1.f});
	EXPECT_EQ(std::memcmp(&vs->proj, &engine.proj, sizeof(engine.proj)), 0);
	EXPECT_EQ(std::memcmp(&vs->view, &engine.view, sizeof(engine.view)), 0);
	// Two matrices full of zeros would also compare equal, so this makes sure that a real
	// projection was compared.
	EXPECT_NE(engine.proj.m[0][0], 0.f);

	// Three different indices, so that arguments passed on in the wrong order would show. The
	// first two end up in the probe, while the third goes to the environment's own brdf_map.
	qv::TextureRef irradiance{{1, 1}}, radiance{{2, 1}}, brdf{{3, 1}};
	set("irradiance", GetParam().texture_ref, &irradiance);
	set("radiance", GetParam().texture_ref, &radiance);
	set("brdf", GetParam().texture_ref, &brdf);
	lua.run("s:SetProbe(irradiance, radiance, brdf)");
	EXPECT_EQ(scene->environment.probe.irradiance_map.ref.idx, 1u);
	EXPECT_EQ(scene->environment.probe.radiance_map.ref.idx, 2u);
	EXPECT_EQ(scene->environment.brdf_map.ref.idx, 3u);
}

TEST_P(SceneClass, MinMaxOfTheObjects) {
	// The method returns two values, the flag and the box. For a scene without objects the flag is
	// false and the box is inverted: its minimum is the largest float and its maximum the
	// smallest, so any point added would become both bounds. The digits are a float widened to a
	// Lua number and printed with 14 significant digits.
	expect({
	    {"local ok, box = qv.Scene():GetMinMax(qv.PipelineResources()) "
	     "return ok, getmetatable(box).__name, box.mn.x, box.mx.y",
	     "false, MinMax, 3.4028234663853e+38, -3.4028234663853e+38"},
	    {"return s:GetMinMax(5)",
	     "error: incorrect type for argument 1 to method GetMinMax of Scene, expected PipelineResources resources"},
	});
}

TEST_P(SceneClass, CreatingAndDestroying) {
	// When several overloads take the given number of arguments, the message lists what each
	// expects at the refused position, even if the texts are equal: both two-argument forms of
	// CreateObject want a ModelRef first. A wrong count is reported as such, without naming a
	// type.
	expect({
	    {"s:CreateCamera(1)", "error: incorrect number of arguments to method CreateCamera of Scene"},
	    {"s:CreateOrthographicCamera()",
	     "error: incorrect number of arguments to method CreateOrthographicCamera of Scene"},
	    {"s:CreateCamera('near', 1)",
	     "error: incorrect type for argument 1 to method CreateCamera of Scene, expected float znear"},
	    {"s:DestroyInstance(1)",
	     "error: incorrect type for argument 1 to method DestroyInstance of Scene, expected Instance Instance"},
	    {"s:DestroyNode(s:CreateTransform())",
	     "error: incorrect type for argument 1 to method DestroyNode of Scene, expected Node node"},
	    {"s:CreateObject(1, {})", "error: incorrect type for argument 1 to method CreateObject of Scene, expected "
	                              "ModelRef model or ModelRef model"},
	    {"s:CreateTransform(1)",
	     "error: incorrect type for argument 1 to method CreateTransform of Scene, expected Vec3 T"},
	    {"s:CreateTransform(qv.Vec3(), qv.Vec3(), qv.Vec3(), qv.Vec3())",
	     "error: incorrect number of arguments to method CreateTransform of Scene"},
	    {"s:CreateNode(5)", "error: incorrect type for argument 1 to method CreateNode of Scene, expected string name"},
	    {"s:CreateScript(5)",
	     "error: incorrect type for argument 1 to method CreateScript of Scene, expected string path"},
	    {"s:ReserveNodes(1.5)",
	     "error: incorrect type for argument 1 to method ReserveNodes of Scene, expected size_t count"},
	    {"s:SetScript(0, 5)",
	     "error: incorrect type for argument 2 to method SetScript of Scene, expected Script script"},
	    {"s:CreateInstance('level.scn')", "error: incorrect number of arguments to method CreateInstance of Scene"},
	});
	// The two default angles differ: with both planes given the field of view is 45 degrees
	// (0.7853982 radians), with no arguments 40 degrees (0.6981317). A float parameter accepts a
	// numeric string, so '5' gives size 5. The node 'named' is left in the scene on purpose of
	// use: the reserve case further down looks it up again.
	expect({
	    {"local c = s:CreateCamera(0.1, 100) "
	     "return string.format('%.7f %.2f %g', c:GetFov(), c:GetZNear(), c:GetZFar()), c:GetIsOrthographic()",
	     "0.7853982 0.10 100, false"},
	    {"local c = s:CreateCamera() return string.format('%.7f', c:GetFov())", "0.6981317"},
	    {"return s:CreateCamera(1, 2, 0.5):GetFov()", "0.5"},
	    {"local c = s:CreateOrthographicCamera(0.1, 100) return c:GetIsOrthographic(), c:GetSize()", "true, 1.0"},
	    {"return s:CreateOrthographicCamera(1, 2, '5'):GetSize()", "5.0"},
	    {"local t = s:CreateTransform() local p, r, c = t:GetPos(), t:GetRot(), t:GetScale() return p.x, r.x, c.x",
	     "0.0, 0.0, 1.0"},
	    {"local t = s:CreateTransform(qv.Vec3(1, 2, 3)) local p, r, c = t:GetPos(), t:GetRot(), t:GetScale() "
	     "return p.z, r.y, c.z, t:GetParent():IsValid()",
	     "3.0, 0.0, 1.0, false"},
	    {"local t = s:CreateTransform(qv.Vec3(1, 2, 3), qv.Vec3(0, 1, 0)) return t:GetRot().y, t:GetScale().y",
	     "1.0, 1.0"},
	    {"local t = s:CreateTransform(qv.Vec3(), qv.Vec3(), qv.Vec3(2, 3, 4)) return t:GetScale().z", "4.0"},
	    {"return s:CreateNode():GetName() == '', s:CreateNode('named'):GetName()", "true, named"},
	    {"return s:CreateScript():GetPath() == '', s:CreateScript('a.lua'):GetPath()", "true, a.lua"},
	    {"return s:CreateRigidBody():IsValid(), s:CreateCollision():IsValid(), s:CreateInstance():IsValid(), "
	     "s:CreateLight():IsValid(), s:CreateObject():IsValid()",
	     "true, true, true, true, true"},
	    {"local n = s:CreateNode('gone') s:DestroyNode(n) return n:IsValid()", "false"},
	});
	// Every Destroy takes its own handle class and destroys what it names.
	for (const char *component :
	     {"Transform", "Camera", "Object", "Light", "Script", "RigidBody", "Collision", "Instance"})
		expect({{"local c = s:Create$C() s:Destroy$C(c) return c:IsValid()", "false"}}, {{"$C", component}});
	// Only the reference counts: another scene's handle destroys this scene's component of that reference.
	expect({
	    {"local a, b = qv.Scene(), qv.Scene() local mine, theirs = a:CreateLight(), b:CreateLight() "
	     "a:DestroyLight(theirs) "
	     "return mine:IsValid(), theirs:IsValid()",
	     "false, true"},
	});
	// Reserving keeps what the scene holds.
	expect({
	    {"s:ReserveNodes(16) s:ReserveTransforms(4) s:ReserveCameras(4) s:ReserveObjects(4) s:ReserveLights(4) "
	     "s:ReserveScripts(4) return s:GetNode('named'):GetName()",
	     "named"},
	});
	// A count the pool cannot hold (-1 is the largest size_t) is refused, as a list's reserve refuses one.
	for (const auto &[method, records] : {std::pair{"Nodes", "nodes"},
	                                      {"Transforms", "transforms"},
	                                      {"Cameras", "cameras"},
	                                      {"Objects", "objects"},
	                                      {"Lights", "lights"},
	                                      {"Scripts", "scripts"}})
		expect(
		    {
		        {"s:Reserve$M(-1)", "error: cannot reserve room for that many $R in Scene"},
		        {"s:Reserve$M(1 << 40)", "error: cannot reserve room for that many $R in Scene"},
		        {"s:Reserve$M(8) return 'room'", "room"},
		    },
		    {{"$M", method}, {"$R", records}});
}

TEST_P(SceneClass, SceneScriptSlots) {
	// Kept in a global because the cases compare against it and the refused calls at the end pass
	// it once more.
	lua.run("sc = s:CreateScript('a.lua')");
	// Setting slot 2 of an empty list grows it to 3 entries, and the skipped slots 0 and 1 read
	// back as invalid scripts. A fraction cannot become a slot index and is an error, not rounded.
	expect({
	    {"s:SetScript(2, sc) return s:GetScriptCount(), s:GetScript(2) == sc, s:GetScript(0):IsValid()",
	     "3, true, false"},
	    {"return s:GetScript(-1.5)",
	     "error: incorrect type for argument 1 to method GetScript of Scene, expected size_t slot_idx"},
	});
	// Slot 9 lies past the 3 entries. Reading it neither grows the list nor raises an error.
	lua.run("outside = s:GetScript(9)");
	const qv::Script *outside = object<qv::Script>("outside", GetParam().to_script);
	ASSERT_NE(outside, nullptr);
	// Unlike the missing node of NodesAndQueries, which still carries its scene's cell, this
	// handle belongs to no scene at all.
	EXPECT_EQ(outside->cell, nullptr);
	EXPECT_EQ(outside->ref, qv::InvalidComponentRef);
	// A slot past the list bound, or a negative one read as huge, changes nothing.
	qv_test::WarningLog log;
	// Neither call raises a Lua error, or the result would not be "3": the scene itself turns the
	// slots down, after the binding has accepted both integers.
	EXPECT_EQ(lua.run("s:SetScript(65536, sc) s:SetScript(-1, sc) return s:GetScriptCount()"), "3");
	// One warning for each refused slot. The log has to exist before the calls to catch them.
	EXPECT_EQ(log.messages.size(), 2u);
}

TEST_P(SceneClass, ObjectsFromATableOrAList) {
	// Just a reference to compare against; no model is loaded for it.
	qv::ModelRef model{{5, 1}};
	set("model", GetParam().model_ref, &model);
	// The same two materials go in as a plain Lua table for a and as a MaterialList for b. Each
	// differs from the default in its own way, depth writes off in m1 and alpha blending in m2, so
	// reading slots 0 and 1 proves the order as well as the count. Lua's element 1 becomes slot 0.
	// One wrong element makes the whole table unacceptable, and the message then names the
	// argument, not the element.
	expect({
	    {"m1 = qv.Material() qv.SetMaterialWriteZ(m1, false) m2 = qv.Material() qv.SetMaterialBlendMode(m2, "
	     "qv.BM_Alpha) "
	     "a = s:CreateObject(model, {m1, m2}) b = s:CreateObject(model, qv.MaterialList({m1, m2})) "
	     "return a:GetMaterialCount(), b:GetMaterialCount(), a:GetModelRef() == b:GetModelRef(), a:GetModelRef() == "
	     "model",
	     "2, 2, true, true"},
	    {"return qv.GetMaterialWriteZ(a:GetMaterial(0)), qv.GetMaterialWriteZ(b:GetMaterial(0)), "
	     "qv.GetMaterialBlendMode(a:GetMaterial(1)) == qv.BM_Alpha, qv.GetMaterialBlendMode(b:GetMaterial(1)) == "
	     "qv.BM_Alpha",
	     "false, false, true, true"},
	    // The object holds copies: the script's materials stay its own.
	    {"qv.SetMaterialWriteZ(m1, true) return qv.GetMaterialWriteZ(a:GetMaterial(0))", "false"},
	    {"s:CreateObject(model, 5)",
	     "error: incorrect type for argument 2 to method CreateObject of Scene, expected MaterialList materials or "
	     "LuaTableOfMaterial TableOf_materials"},
	    {"s:CreateObject(model, {m1, 5})",
	     "error: incorrect type for argument 2 to method CreateObject of Scene, expected MaterialList materials or "
	     "LuaTableOfMaterial TableOf_materials"},
	    {"s:CreateObject(model)", "error: incorrect number of arguments to method CreateObject of Scene"},
	});
}

TEST_P(SceneClass, LightCreatorsChooseTheirForm) {
	// Diffuse is pure red and specular pure blue, and the read chunk below asks for the red of the
	// one and the blue of the other. Both are 1 when the colours are in place; exchanged, both
	// would be 0.
	lua.run("c1 = qv.Color(1, 0, 0, 1) c2 = qv.Color(0, 0, 1, 1) split = qv.Vec4(1, 2, 3, 4)");
	// What a light reads back: $L names the light.
	const char *const read =
	    "return $L:GetType(), $L:GetDiffuseIntensity(), $L:GetSpecularIntensity(), $L:GetDiffuseColor().r, "
	    "$L:GetSpecularColor().b, $L:GetPriority(), $L:GetShadowType()";
	// Reads the bias from the engine's side through the light's own scene. The result -1 stands
	// for a global that holds no light and matches none of the expected values.
	auto bias = [&](const char *global) {
		const qv::Light *light = object<qv::Light>(global, GetParam().to_light);
		return light ? light->scene()->GetLightShadowBias(light->ref) : -1.f;
	};
	// The shortest form shows the defaults: both intensities 1, priority 0, shadow type 0, bias
	// 0.0001 and the splits 10, 50, 100 and 500.
	lua.run("l = s:CreateLinearLight(c1, c2)");
	expect({{read, "2, 1.0, 1.0, 1.0, 1.0, 0.0, 0"},
	        {"local p = l:GetPSSMSplit() return p.x, p.y, p.z, p.w", "10.0, 50.0, 100.0, 500.0"}},
	       {{"$L", "l"}});
	EXPECT_EQ(bias("l"), 0.0001f);
	// The second argument picks the form: a colour means the short one without intensities, a
	// number the long one.
	lua.run("l = s:CreateLinearLight(c1, 2, c2, 3)");
	expect({{read, "2, 2.0, 3.0, 1.0, 1.0, 0.0, 0"}}, {{"$L", "l"}});
	// A numeric string counts as a number when the form is chosen, so '2' selects the long form
	// and becomes diffuse intensity 2. All eight arguments are given: 4 is the priority, LST_Map
	// reads back as 1, and the split's w is 4.
	lua.run("l = s:CreateLinearLight(c1, '2', c2, 3, 4, qv.LST_Map, 0.25, split)");
	expect({{read, "2, 2.0, 3.0, 1.0, 1.0, 4.0, 1"}, {"return l:GetPSSMSplit().w", "4.0"}}, {{"$L", "l"}});
	EXPECT_EQ(bias("l"), 0.25f);
	// Without intensities everything after the colours moves two places forward: 4 is still the
	// priority, 0.5 the bias, and both intensities stay 1.
	lua.run("l = s:CreateLinearLight(c1, c2, 4, qv.LST_Map, 0.5, split)");
	expect({{read, "2, 1.0, 1.0, 1.0, 1.0, 4.0, 1"}}, {{"$L", "l"}});
	EXPECT_EQ(bias("l"), 0.5f);

	lua.run("p = s:CreatePointLight(2, c1, c2) p_long = s:CreatePointLight(2, c1, 3, c2, 4, 5, qv.LST_Map, 0.01)");
	// The first number of the read chunk is the light type: 0 for a point light here, 2 for the
	// linear ones above and 1 for the spots below.
	expect({{read, "0, 1.0, 1.0, 1.0, 1.0, 0.0, 0"}, {"return $L:GetRadius()", "2.0"}}, {{"$L", "p"}});
	expect({{read, "0, 3.0, 4.0, 1.0, 1.0, 5.0, 1"}}, {{"$L", "p_long"}});
	EXPECT_EQ(bias("p_long"), 0.01f);

	// Every one of the twelve passed unchanged; ten with a colour fifth: the short form with the shadow range.
	lua.run("sp = s:CreateSpotLight(3, 0.25, 0.5, c1, 6, c2, 7, 8, qv.LST_Map, 0.125, 0.5, 50) "
	        "sp_short = s:CreateSpotLight(3, 0.25, 0.5, c1, c2, 8, qv.LST_Map, 0.125, 0.5, 50) "
	        "sp_ten = s:CreateSpotLight(3, 0.25, 0.5, c1, 6, c2, 7, 8, qv.LST_Map, 0.125)");
	// Kept apart from the common chunk because a linear or point light is not asked for angles or
	// a shadow range.
	const char *const spot = "return $L:GetRadius(), $L:GetInnerAngle(), $L:GetOuterAngle(), $L:GetShadowNear(), "
	                         "$L:GetShadowFar()";
	// In call order: radius 3, angles 0.25 and 0.5, diffuse intensity 6, specular intensity 7,
	// priority 8, shadow map, bias 0.125, then the shadow range from 0.5 to 50.
	expect({{read, "1, 6.0, 7.0, 1.0, 1.0, 8.0, 1"}, {spot, "3.0, 0.25, 0.5, 0.5, 50.0"}}, {{"$L", "sp"}});
	expect({{read, "1, 1.0, 1.0, 1.0, 1.0, 8.0, 1"}, {spot, "3.0, 0.25, 0.5, 0.5, 50.0"}}, {{"$L", "sp_short"}});
	// Also ten arguments, like sp_short, but the fifth is a number, so this is the long form
	// stopping at the bias. The shadow range falls back to 0.1 and 100; the first prints as
	// 0.10000000149012 because a float is widened.
	expect({{read, "1, 6.0, 7.0, 1.0, 1.0, 8.0, 1"}, {spot, "3.0, 0.25, 0.5, 0.10000000149012, 100.0"}},
	       {{"$L", "sp_ten"}});
	EXPECT_EQ(bias("sp"), 0.125f);

	// The message shows how far the choice had narrowed. Four arguments with a bad first one fit
	// both forms, so two expectations are listed; two arguments fit the short form alone. With
	// six, the colour or number in second place has already decided, so position 6 wants a Vec4 in
	// one case and a LightShadowType in the other. Eleven spot arguments exceed the short form's
	// ten, hence the single expectation at 5.
	expect({
	    {"s:CreateLinearLight(c1, 'x', c2, 1)", "error: incorrect type for argument 2 to method CreateLinearLight of "
	                                            "Scene, expected float diffuse_intensity or "
	                                            "Color specular"},
	    {"s:CreateLinearLight(5, 1, c2, 1)", "error: incorrect type for argument 1 to method CreateLinearLight of "
	                                         "Scene, expected Color diffuse or Color diffuse"},
	    {"s:CreateLinearLight(5, c2)",
	     "error: incorrect type for argument 1 to method CreateLinearLight of Scene, expected Color diffuse"},
	    {"s:CreateLinearLight(c1, c2, 1, 2, 3, 4)",
	     "error: incorrect type for argument 6 to method CreateLinearLight of Scene, expected Vec4 pssm_split"},
	    {"s:CreateLinearLight(c1, 1, c2, 1, 0, 1.5)",
	     "error: incorrect type for argument 6 to method CreateLinearLight of Scene, expected LightShadowType "
	     "shadow_type"},
	    {"s:CreateLinearLight(c1)", "error: incorrect number of arguments to method CreateLinearLight of Scene"},
	    {"s:CreateLinearLight(c1, 1, c2, 1, 0, 0, 0, split, 1)",
	     "error: incorrect number of arguments to method CreateLinearLight of Scene"},
	    {"s:CreatePointLight('r', c1, 1, c2, 1)", "error: incorrect type for argument 1 to method CreatePointLight of "
	                                              "Scene, expected float radius or float radius"},
	    {"s:CreatePointLight(1, c1, {}, c2, 1)", "error: incorrect type for argument 3 to method CreatePointLight of "
	                                             "Scene, expected float diffuse_intensity or "
	                                             "Color specular"},
	    {"s:CreatePointLight(1, c1)", "error: incorrect number of arguments to method CreatePointLight of Scene"},
	    {"s:CreateSpotLight(1, 1, 'o', c1, 1, c2, 1)",
	     "error: incorrect type for argument 3 to method CreateSpotLight of Scene, expected float outer_angle or float "
	     "outer_angle"},
	    {"s:CreateSpotLight(1, 1, 1, c1, c2, 1, 0, 0, 0, 1, 2)",
	     "error: incorrect type for argument 5 to method CreateSpotLight of Scene, expected float diffuse_intensity"},
	    {"s:CreateSpotLight(1, 1, 1, c1)", "error: incorrect number of arguments to method CreateSpotLight of Scene"},
	});
}

TEST_P(SceneClass, AnimationPlayback) {
	scene->AddSceneAnim(NamedAnim("walk", 0, Second));
	// A name made of digits, so that a script can look it up with the number 12, and a range that
	// does not start at zero, so that a default start of 0 could not pass for the animation's own.
	scene->AddSceneAnim(NamedAnim("12", Second, 3 * Second));
	qv::SceneAnim owned = NamedAnim("owned", 0, Second);
	// The flag hides this animation from scripts: it is missing from GetSceneAnims, and looking it
	// up by name gives the invalid reference.
	owned.flags = qv::SceneAnim::InstanceOwned;
	scene->AddSceneAnim(owned);
	// Reaches the playback record inside the scene, which the handle alone does not expose. The
	// tests fetch it anew after each PlayAnim and read it before starting another.
	auto record = [&](const char *global) -> qv::Scene::ScenePlayAnim * {
		const qv::ScenePlayAnimRef *ref = object<qv::ScenePlayAnimRef>(global, GetParam().to_play_anim_ref);
		return ref ? qv::SceneTestAccess::play_anim(*scene, *ref) : nullptr;
	};
	// The name here is taken as const_char_ptr, which lets Lua turn the number 12 into "12". The
	// string parameter of GetNode refuses a number.
	expect({
	    {"anims = s:GetSceneAnims() return #anims, getmetatable(anims).__name", "2, SceneAnimRefList"},
	    {"walk = s:GetSceneAnim('walk') return walk == anims[1], s:GetSceneAnim(12) == anims[2], "
	     "s:GetSceneAnim('owned') == qv.InvalidSceneAnimRef, s:GetSceneAnim('none') == qv.InvalidSceneAnimRef",
	     "true, true, true, true"},
	    {"return s:GetSceneAnim({})",
	     "error: incorrect type for argument 1 to method GetSceneAnim of Scene, expected const_char_ptr name"},
	    {"return qv.UnspecifiedAnimTime, math.type(qv.UnspecifiedAnimTime)", "9223372036854775807, integer"},
	});
	scene->AddSceneAnim(NamedAnim("late", 0, Second));
	EXPECT_EQ(lua.run("return #anims"), "2"); // a copy

	// A reference alone: once, linear, over the animation's own range, running at scale 1.
	lua.run("play = s:PlayAnim(walk)");
	const qv::Scene::ScenePlayAnim *p = record("play");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->loop_mode, qv::ALM_Once);
	EXPECT_EQ(p->easing, qv::E_Linear);
	EXPECT_EQ(p->t_start, 0);
	// No times were passed, so the stored range is that of walk, 0 to 1 second, and not the
	// unspecified marker.
	EXPECT_EQ(p->t_end, Second);
	EXPECT_EQ(p->flags & 1, 0); // not paused
	EXPECT_EQ(p->t_scale, 16);  // sixteenths
	// The animation lasts 1 second. After 0.6 it still plays; the second step reaches 1.2, past
	// the end, and with the zero-length update after it the playback is gone from the lists.
	expect({
	    {"return s:IsPlaying(play), getmetatable(play).__name", "true, ScenePlayAnimRef"},
	    {"s:UpdatePlayingAnims(600000000) return s:IsPlaying(play), s:GetPlayingAnimNames()[1], "
	     "s:GetPlayingAnimRefs()[1] == play",
	     "true, walk, true"},
	    {"s:UpdatePlayingAnims(600000000) s:UpdatePlayingAnims(0) return s:IsPlaying(play), #s:GetPlayingAnimRefs()",
	     "false, 0"},
	});

	// Every argument given: the enumerations cut to 8 bits, the speed to single precision.
	lua.run("full = s:PlayAnim(walk, 258, 258, 100, 200, true, '0.5')");
	// 258 is 0x102, so its low 8 bits are 2, the value of both enumerators expected below. The
	// speed '0.5' is stored in sixteenths: 0.5 * 16 = 8. Bit 0 of the flags holds the paused
	// state.
	p = record("full");
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->loop_mode, qv::ALM_Loop);
	EXPECT_EQ(p->easing, qv::E_SmoothStep);
	EXPECT_EQ(p->t_start, 100);
	EXPECT_EQ(p->t_end, 200);
	EXPECT_EQ(p->flags & 1, 1);
	EXPECT_EQ(p->t_scale, 8);
	// The names come in the order of starting, so the second is "12". StopAllAnims ends both
	// playbacks, and their handles then answer false instead of raising an error.
	expect({
	    {"s:StopAnim(full) return s:IsPlaying(full)", "false"},
	    {"local a, b = s:PlayAnim(walk, qv.ALM_Infinite), s:PlayAnim(s:GetSceneAnim(12)) "
	     "local names = s:GetPlayingAnimNames() s:StopAllAnims() "
	     "return #names, names[2], s:IsPlaying(a), s:IsPlaying(b), #s:GetPlayingAnimNames()",
	     "2, 12, false, false, 0"},
	});

	// The defaults are read at each call: the engine's value of the moment counts.
	const qv::time_ns unspecified = qv::UnspecifiedAnimTime;
	// Changes a variable shared by the whole process, so the old value has to be put back whatever
	// the checks below find.
	qv::UnspecifiedAnimTime = 12345;
	EXPECT_EQ(lua.run("late = s:PlayAnim(s:GetSceneAnim(12)) return qv.UnspecifiedAnimTime"), "12345");
	p = record("late");
	// Restored before the assertion, because a failing ASSERT returns from the test at once and
	// would leave the changed value to the tests that follow.
	qv::UnspecifiedAnimTime = unspecified;
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->t_start, Second); // the animation's own range, not 12345 or the largest time
	EXPECT_EQ(p->t_end, 3 * Second);

	// An optional argument may be left out but not passed as nil: the nil for paused is refused as
	// a wrong type. An integer time takes no fraction, and the loop mode takes no float, not even
	// 1.0.
	expect({
	    {"s:PlayAnim(walk, 0, 0, 0, 0, nil)",
	     "error: incorrect type for argument 6 to method PlayAnim of Scene, expected bool paused"},
	    {"s:PlayAnim(walk, 0, 0, 0, 0, false, 'fast')",
	     "error: incorrect type for argument 7 to method PlayAnim of Scene, expected float t_scale"},
	    {"s:PlayAnim(walk, 1.0)",
	     "error: incorrect type for argument 2 to method PlayAnim of Scene, expected AnimLoopMode loop_mode"},
	    {"s:PlayAnim(walk, 0, 0, 0.5)",
	     "error: incorrect type for argument 4 to method PlayAnim of Scene, expected int64_t t_start"},
	    {"s:PlayAnim(5)",
	     "error: incorrect type for argument 1 to method PlayAnim of Scene, expected SceneAnimRef ref"},
	    {"s:PlayAnim()", "error: incorrect number of arguments to method PlayAnim of Scene"},
	    {"s:PlayAnim(walk, 0, 0, 0, 0, false, 1, 1)",
	     "error: incorrect number of arguments to method PlayAnim of Scene"},
	    // The two reference classes do not stand for each other.
	    {"s:IsPlaying(walk)",
	     "error: incorrect type for argument 1 to method IsPlaying of Scene, expected ScenePlayAnimRef ref"},
	    {"s:StopAnim(walk)",
	     "error: incorrect type for argument 1 to method StopAnim of Scene, expected ScenePlayAnimRef ref"},
	    {"s:UpdatePlayingAnims('x')",
	     "error: incorrect type for argument 1 to method UpdatePlayingAnims of Scene, expected int64_t dt"},
	});
	// An invalid reference of the right class passes the type check, so it is the engine that
	// turns it down: a warning, and a handle that is not playing, instead of a Lua error.
	expect_warned("return s:IsPlaying(s:PlayAnim(qv.InvalidSceneAnimRef))", "false",
	              {"Invalid scene animation reference"});
}

TEST_P(SceneClass, KeyValues) {
	// The length is given because the constructor without one would stop at the zero byte and
	// store just "p". Setting it from C++ gets a value with an embedded zero into the scene, which
	// a script's own SetValue would cut.
	scene->SetValue("cut", std::string("p\0q", 3));
	// The cases build on each other. With cut, k and j there are 3 keys, listed in sorted order;
	// adding later does not change the list already taken; removing k then leaves cut, j and
	// later, and removing an unknown key does nothing. HasKey('a\\0b') is true because its
	// argument is cut to 'a' as well.
	expect({
	    {"return s:GetValue('missing') == '', s:HasKey('missing')", "true, false"},
	    {"s:SetValue('k', 'v') s:SetValue('j', '') return s:HasKey('k'), s:GetValue('k'), s:HasKey('j'), #s:GetKeys()",
	     "true, v, true, 3"},
	    {"local keys = s:GetKeys() s:SetValue('later', 'x') return getmetatable(keys).__name, #keys, keys[1], keys[2], "
	     "keys[3]",
	     "StringList, 3, cut, j, k"},
	    {"s:RemoveKey('k') s:RemoveKey('never') return s:HasKey('k'), #s:GetKeys()", "false, 3"},
	    // Keys and values cross as C strings: cut at a zero byte on the way in and out.
	    {"s:SetValue('a\\0b', 'x\\0y') return s:HasKey('a'), s:HasKey('a\\0b'), #s:GetValue('a')", "true, true, 1"},
	    {"return #s:GetValue('cut'), s:GetValue('cut')", "1, p"},
	    {"s:SetValue('k', 5)",
	     "error: incorrect type for argument 2 to method SetValue of Scene, expected string value"},
	    {"s:SetValue(5, 'v')", "error: incorrect type for argument 1 to method SetValue of Scene, expected string key"},
	    {"s:HasKey(1)", "error: incorrect type for argument 1 to method HasKey of Scene, expected string key"},
	    {"s:GetValue()", "error: incorrect number of arguments to method GetValue of Scene"},
	});
	// Read without the binding, so the cut seen here happened when the script stored the value,
	// not when it read it back.
	EXPECT_EQ(scene->GetValue("a"), "x");
}

} // namespace
