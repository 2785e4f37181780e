// The value classes of the scene interface as scripts see them, through the module and the embedded instance
// alike: JSON documents, scene animation references, the list protocol of the scene lists, and Lua values held
// by the engine, also when they come from another Lua state.
#include "bind_fixture.h"
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "binding/fixture/fixture.h"
#include "engine/lua/lua_object.h"
#include "engine/scene/scene.h"
#include "foundation/signal.h"
#include "lua_expect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;
using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);

// One instance of the interface under the global qv, with its own conversions.
struct Instance {
	const char *name;
	void (*open)(lua_State *L);
	FromC anim_ref, play_anim_ref, node, transform, camera;
};

const Instance instances[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }, gen_from_c_SceneAnimRef,
     gen_from_c_ScenePlayAnimRef, gen_from_c_Node, gen_from_c_Transform, gen_from_c_Camera},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_SceneAnimRef,
     qv_lua_from_c_ScenePlayAnimRef, qv_lua_from_c_Node, qv_lua_from_c_Transform, qv_lua_from_c_Camera},
};

struct SceneValues : ::testing::TestWithParam<Instance> {
	qv::Scene scene;
	qv::Node node_a = scene.CreateNode("a"), node_b = scene.CreateNode("b");
	qv::Transform transform = scene.CreateTransform();
	qv::Camera camera = scene.CreateCamera();
	qv_test::LuaState lua;
	lua_State *L = lua.L;

	void SetUp() override {
		GetParam().open(L);
		qv::SceneAnimRef r1{1, 0}, r2{2, 0};
		set("r1", GetParam().anim_ref, &r1);
		set("r1_again", GetParam().anim_ref, &r1);
		set("r2", GetParam().anim_ref, &r2);
		set("p1", GetParam().play_anim_ref, &r1);
		set("n1", GetParam().node, &node_a);
		set("n1_again", GetParam().node, &node_a);
		set("n2", GetParam().node, &node_b);
		set("t1", GetParam().transform, &transform);
		set("c1", GetParam().camera, &camera);
	}
	void set(const char *name, FromC from_c, void *object) {
		from_c(L, object, Copy);
		lua_setglobal(L, name);
	}
	void expect(std::initializer_list<qv_test::Case> cases, const qv_test::Values &values = {}) {
		qv_test::ExpectCases(lua, cases, values);
	}
};

INSTANTIATE_TEST_SUITE_P(Instances, SceneValues, ::testing::ValuesIn(instances),
                         [](const auto &info) { return std::string(info.param.name); });

// The protocol, over one list of every element kind: references (inline values), node handles and any value.
TEST_P(SceneValues, ListProtocol) {
	const std::vector<std::vector<std::pair<std::string, std::string>>> lists = {
	    {{"$L", "SceneAnimRefList"}, {"$E", "SceneAnimRef"}, {"$C", "qv::SceneAnimRef"}, {"$a", "r1"}, {"$b", "r2"}},
	    {{"$L", "NodeList"}, {"$E", "Node"}, {"$C", "qv::Node"}, {"$a", "n1"}, {"$b", "n2"}},
	    {{"$L", "LuaObjectList"}, {"$E", "LuaObject"}, {"$C", "qv::LuaObject"}, {"$a", "shared"}, {"$b", "'b'"}},
	};
	lua.run("shared = {}");
	for (const auto &list : lists) {
		expect(
		    {
		        {"return #qv.$L(), qv.$L():size()", "0, 0"},
		        // A constructor copies the table: changing it afterwards leaves the list alone.
		        {"local t = {$a, $b} local l = qv.$L(t) t[1] = $b return #l, l[1] == $a, l:at(1) == $b", "2, true, true"},
		        {"return qv.$L({$a}, {$b})", "error: incorrect number of arguments to $L constructor"},
		        {"return qv.$L(qv.$L())",
		         "error: incorrect type for argument 1 to $L constructor, expected LuaTableOf$E sequence"},
		        {"local l = qv.$L({$a}) return l[0]", "error: invalid lookup"},
		        {"local l = qv.$L({$a}) return l[-1]", "error: invalid lookup"},
		        {"local l = qv.$L({$a}) return l[2]", "error: invalid lookup"},
		        {"local l = qv.$L({$a}) return l[1 + (1 << 32)] == $a", "true"}, // the key's low 32 bits
		        {"for _ in ipairs(qv.$L({$a})) do end", "error: invalid lookup"},
		        {"local l = qv.$L({$a}) return l:at(1)", "error: Invalid index"},
		        {"local l = qv.$L({$a}) return l:at(-1)", "error: Invalid index"},
		        {"return qv.$L():at(1.0)", "error: incorrect type for argument 1 to method at of $L, expected size_t idx"},
		        {"return qv.$L():reserve(1.0)",
		         "error: incorrect type for argument 1 to method reserve of $L, expected size_t size"},
		        {"return qv.$L():reserve(-1)", "error: cannot reserve room for that many elements in $L"},
		        {"return qv.$L():size(1)", "error: incorrect number of arguments to method size of $L"},
		        {"return qv.$L().size(qv.JSON())", "error: incorrect type for argument 0 to method size of $L, expected $L"},
		        {"local l = qv.$L({$a}) return l[#l + 1]", "error: invalid lookup"},
		        {"local l = qv.$L({$a}) l[2] = $b", "error: invalid assignation"},
		        {"local l = qv.$L({$a}) l[0] = $b", "error: invalid assignation"},
		        // Only integer keys index; 2.0 is an ordinary key, read as nil and written to nowhere.
		        {"local l = qv.$L({$a, $a}) l[2.0] = $b return l[2.0], l[2] == $a, l.size == l.size", "nil, true, true"},
		        {"local l = qv.$L({$a, $a}) l[2] = $b return l[2] == $b, l:at(1) == $b, #l", "true, true, 2"},
		        {"local l = qv.$L() l:push_back($a) l:push_back($b) local n = #l l:clear() return n, l:size(), #l",
		         "2, 0, 0"},
		        {"local l = qv.$L() l:reserve(8) return #l", "0"},
		        // Lists compare by identity.
		        {"local l = qv.$L({$a}) return l == l, l == qv.$L({$a}), getmetatable(l).__name", "true, false, $L"},
		    },
		    list);
	}
	// What only a typed list checks.
	for (const auto &list : {lists[0], lists[1]}) {
		expect(
		    {
		        {"return qv.$L({$a, $b, 5})",
		         "error: incorrect type for argument 1 to $L constructor, expected LuaTableOf$E sequence"},
		        {"return qv.$L({$a, x = 5})",
		         "error: incorrect type for argument 1 to $L constructor, expected LuaTableOf$E sequence"},
		        {"return qv.$L(5)", "error: incorrect type for argument 1 to $L constructor, expected LuaTableOf$E sequence"},
		        {"qv.$L():push_back(5)", "error: incorrect type for argument 1 to method push_back of $L, expected $E v"},
		        {"local l = qv.$L({$a, $a}) l[2] = 5", "error: invalid type in assignation, expected $C"},
		        {"local l = qv.$L({$a}) l[9] = 5", "error: invalid type in assignation, expected $C"},
		        // Each read is a new box holding a copy: equal to the element, changing nothing of the list.
		        {"local l = qv.$L({$a}) return rawequal(l[1], l[1]), l[1] == l[1], l[1] == l:at(0)", "false, true, true"},
		    },
		    list);
	}
}

TEST_P(SceneValues, LuaObjectListHoldsAnyValue) {
	expect({
	    {"return qv.LuaObjectList(5)",
	     "error: incorrect type for argument 1 to LuaObjectList constructor, expected LuaTableOfLuaObject sequence"},
	    // A hole inside the raw length is a nil element.
	    {"local l = qv.LuaObjectList({1, nil, 3}) return #l, l[2], l:at(1), l[3], math.type(l[1])", "3, nil, nil, 3, integer"},
	    {"local l = qv.LuaObjectList({x = 1, 'a', 2.5, true}) return #l, l[1], l[2], l[3]", "3, a, 2.5, true"},
	    {"local l = qv.LuaObjectList() l:push_back(nil) l:push_back(false) return #l, l[1], l[2]", "2, nil, false"},
	    {"qv.LuaObjectList():push_back()", "error: incorrect number of arguments to method push_back of LuaObjectList"},
	    // The value itself comes back: the same table, the same function.
	    {"local t, f = {}, print local l = qv.LuaObjectList({t}) l:push_back(f) "
	     "return rawequal(l[1], t), rawequal(l:at(0), t), rawequal(l[2], f)",
	     "true, true, true"},
	    {"local l = qv.LuaObjectList({1, 2}) l[1] = nil l[2] = 'x' return #l, l[1], l[2]", "2, nil, x"},
	});
	// Each element holds its value until it is overwritten or its list is gone.
	lua.run("weak = setmetatable({}, {__mode = 'v'}) weak[1], weak[2] = {}, {} "
	        "kept = qv.LuaObjectList({weak[1], weak[2]}) kept[2] = 0");
	EXPECT_EQ(lua.run("collectgarbage() collectgarbage() return weak[1] ~= nil, weak[2] ~= nil"), "true, false");
	EXPECT_EQ(lua.run("kept = nil collectgarbage() collectgarbage() return weak[1] ~= nil"), "false");
}

TEST_P(SceneValues, EqualityOfValuesAndHandles) {
	expect({
	    {"return r1 == r1_again, r1 == r2, rawequal(r1, r1_again)", "true, false, false"},
	    {"return r1 == p1",
	     "error: incorrect type for argument 1 to == operator of SceneAnimRef, expected SceneAnimRef ref"},
	    {"return p1 == r1",
	     "error: incorrect type for argument 1 to == operator of ScenePlayAnimRef, expected ScenePlayAnimRef ref"},
	    {"return io.stdout == r1", "error: incorrect type for argument 0 to == operator of SceneAnimRef, expected SceneAnimRef"},
	    {"return qv.InvalidSceneAnimRef == qv.InvalidSceneAnimRef, rawequal(qv.InvalidSceneAnimRef, qv.InvalidSceneAnimRef), "
	     "r1 == qv.InvalidSceneAnimRef",
	     "true, false, false"},
	    {"local j = qv.JSON() return j == j, qv.JSON() == qv.JSON(), getmetatable(j).__name", "true, false, JSON"},
	    {"return qv.JSON(1)", "error: incorrect number of arguments to JSON constructor"},
	    {"return n1 == n1_again, n1 == n2, rawequal(n1, n1_again)", "true, false, false"},
	    {"return qv.NullNode == qv.NullNode, rawequal(qv.NullNode, qv.NullNode), n1 == qv.NullNode", "true, false, false"},
	    {"return n1 == t1", "error: incorrect type for argument 1 to == operator of Node, expected Node n"},
	    {"return t1 == c1", "error: incorrect type for argument 1 to == operator of Transform, expected Transform t"},
	    {"return c1 == t1", "error: incorrect type for argument 1 to == operator of Camera, expected Camera c"},
	    {"return io.stdout == n1", "error: incorrect type for argument 0 to == operator of Node, expected Node"},
	    // The reference values own nothing and have no finalizer; handles count their cell and have one.
	    {"return getmetatable(r1).__gc, getmetatable(p1).__gc, getmetatable(qv.InvalidSceneAnimRef).__gc", "nil, nil, nil"},
	    {"return type(getmetatable(n1).__gc), type(getmetatable(t1).__gc), type(getmetatable(qv.JSON()).__gc)",
	     "function, function, function"},
	});
}

// Lua values held by the engine, read back by the script that gave them or carried from a scene VM's state.
struct ForeignValues : ::testing::Test {
	qv_test::LuaState lua, vm;
	lua_State *L = lua.L;

	void SetUp() override {
		lua.open("qv", luaopen_quorvel);
		lua.open("fx", luaopen_binding_fixture);
		qv_lua_bind_quorvel(vm.L, "qv");
	}
	void TearDown() override { fx::HoldValue(qv::LuaObject()); }
	// The value of the global name of the VM's state.
	qv::LuaObject in_vm(const char *name) { return qv::Get(vm.L, name); }
};

TEST_F(ForeignValues, ValuesOfTheCallingStateComeBackUnchanged) {
	const qv_test::Case cases[] = {
	    {"local t = {} fx.HoldValue(t) return rawequal(fx.HeldValue(), t)", "true"},
	    {"fx.HoldValue(nil) return select('#', fx.HeldValue()), fx.HeldValue()", "1, nil"},
	    {"fx.HoldValue(7) return math.type(fx.HeldValue()), fx.HeldValue()", "integer, 7"},
	    {"local v = qv.Vec3(1, 2, 3) fx.HoldValue(v) return rawequal(fx.HeldValue(), v)", "true"},
	    // Held for the universe, not for the coroutine that gave it.
	    {"local co = coroutine.wrap(function() local t = {7} fx.HoldValue(t) coroutine.yield(t) end) given = co() co = nil "
	     "collectgarbage() collectgarbage() return rawequal(fx.HeldValue(), given)",
	     "true"},
	    {"local got = coroutine.wrap(function() return fx.HeldValue() end)() return rawequal(got, given)", "true"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
}

TEST_F(ForeignValues, ValuesOfAnotherStateCrossByCopy) {
	vm.run("i, f, s, v, t, fn, b = 7, 2.5, 'x', qv.Vec3(1, 2, 3), {}, print, true");
	const struct {
		const char *global, *chunk, *expected;
	} cases[] = {
	    {"i", "return math.type(fx.HeldValue()), fx.HeldValue()", "integer, 7"},
	    {"f", "return math.type(fx.HeldValue()), fx.HeldValue()", "float, 2.5"},
	    {"s", "return fx.HeldValue()", "x"},
	    {"b", "return fx.HeldValue()", "true"},
	    {"v", "local v = fx.HeldValue() v.x = 9 return getmetatable(v).__name, v.x, v.y, rawequal(v, fx.HeldValue())",
	     "Vec3, 9.0, 2.0, false"},
	    // What cannot cross is no result at all.
	    {"t", "return select('#', fx.HeldValue())", "0"},
	    {"fn", "return select('#', fx.HeldValue())", "0"},
	    {"nothing", "return select('#', fx.HeldValue())", "0"},
	};
	for (const auto &c : cases) {
		fx::HoldValue(in_vm(c.global));
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.global;
	}
	EXPECT_EQ(vm.run("return v.x"), "1.0"); // the copy changed, not the VM's vector

	// In a list: a value that cannot cross reads as nil, in the table conversion too.
	std::vector<qv::LuaObject> values = {in_vm("i"), in_vm("t"), in_vm("s")};
	gen_from_c_LuaObjectList(L, &values, NonOwning);
	lua_setglobal(L, "list");
	EXPECT_EQ(lua.run("return #list, list[1], list[2], list:at(1), list[3]"), "3, 7, nil, nil, x");
	gen_from_c_LuaTableOfLuaObject(L, &values, Copy);
	lua_setglobal(L, "converted");
	EXPECT_EQ(lua.run("return converted[1], converted[2], converted[3], converted[4]"), "7, nil, x, nil");
	EXPECT_EQ(lua.run("list = nil converted = nil"), "");
}

TEST_F(ForeignValues, BoxesOfClassesThatCannotBeCopiedRaiseTheirRefusal) {
	qv::Scene scene;
	qv::Signal<void(qv::time_ns)> signal;
	qv_lua_from_c_Scene(vm.L, &scene, NonOwning);
	lua_setglobal(vm.L, "scene");
	qv_lua_from_c_Signal_returning_void_taking_time_ns(vm.L, &signal, NonOwning);
	lua_setglobal(vm.L, "signal");

	fx::HoldValue(in_vm("scene"));
	EXPECT_EQ(lua.run("return fx.HeldValue()"), "error: type Scene is non-copyable and non-moveable");

	std::vector<qv::LuaObject> values = {in_vm("scene"), in_vm("signal")};
	gen_from_c_LuaObjectList(L, &values, NonOwning);
	lua_setglobal(L, "list");
	EXPECT_EQ(lua.run("return list[1]"), "error: type Scene is non-copyable and non-moveable");
	EXPECT_EQ(lua.run("return list:at(1)"),
	          "error: type Signal_returning_void_taking_time_ns is non-copyable and non-moveable");
	// The table conversion cannot raise: the boxes are holes there.
	gen_from_c_LuaTableOfLuaObject(L, &values, Copy);
	lua_setglobal(L, "converted");
	EXPECT_EQ(lua.run("local n = next(converted) list = nil converted = nil return n"), "nil");
}

} // namespace
