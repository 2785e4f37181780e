// Scene handles in scripts: boxes that count their scene's reference cell, scene views handing out node lists,
// and the time signal whose listeners are Lua functions.
#include "binding/bind_Lua.h"
#include "engine/scene/scene.h"
#include "foundation/signal.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;

struct SceneHandles : ::testing::Test {
	qv_test::LuaState lua;
	lua_State *L = lua.L;
	void SetUp() override { lua.open("qv", luaopen_quorvel); }
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
	std::string collect() { return lua.run("collectgarbage() collectgarbage()"); }
};

TEST_F(SceneHandles, BoxesCountTheCellAndCompareByCellAndReference) {
	qv::Scene first, second;
	const qv::Node node = first.CreateNode("a"), twin = second.CreateNode("a");
	ASSERT_EQ(node.ref, twin.ref); // the same reference, in two scenes
	const qv::Transform transform = first.CreateTransform();
	qv::SceneRefCell *const cell = first.GetSceneRefCell();
	const int32_t held = cell->count;

	gen_from_c_Node(L, const_cast<qv::Node *>(&node), Copy);
	lua_setglobal(L, "a");
	gen_from_c_Node(L, const_cast<qv::Node *>(&node), Copy);
	lua_setglobal(L, "b");
	gen_from_c_Node(L, const_cast<qv::Node *>(&twin), Copy);
	lua_setglobal(L, "twin");
	gen_from_c_Transform(L, const_cast<qv::Transform *>(&transform), Copy);
	lua_setglobal(L, "t");
	gen_from_c_Transform(L, const_cast<qv::Transform *>(&transform), Copy);
	lua_setglobal(L, "t_again");
	qv::Node empty; // no cell, the invalid reference
	gen_from_c_Node(L, &empty, Copy);
	lua_setglobal(L, "empty");
	EXPECT_EQ(cell->count, held + 4);

	expect({
	    {"return a == b, a == twin, t == t_again, rawequal(a, b)", "true, false, true, false"},
	    {"return empty == qv.NullNode, a == qv.NullNode", "true, false"},
	    // The engine's own NullNode is lent, never finalized: a hand call of __gc changes nothing.
	    {"local n = qv.NullNode getmetatable(n).__gc(n) return n == qv.NullNode", "true"},
	    // And const: what reads it serves, what would change it is refused.
	    {"t:SetParent(qv.NullNode) return qv.NullNode:IsValid(), qv.NullNode:IsEnabled(), t:GetParent():IsValid()",
	     "false, false, false"},
	    {"qv.NullNode:SetName('x')", "error: cannot call method SetName on a read-only Node"},
	});
	// Collecting one box leaves the other usable.
	lua.run("b = nil t_again = nil");
	collect();
	EXPECT_EQ(cell->count, held + 2);
	EXPECT_EQ(lua.run("return a == a, t == t"), "true, true");
	lua.run("for i = 1, 100 do local n = qv.NullNode end");
	lua.run("a = nil t = nil");
	collect();
	EXPECT_EQ(cell->count, held);
	EXPECT_EQ(qv::NullNode.cell, nullptr);
}

TEST_F(SceneHandles, ABoxOutlivingItsSceneFreesTheCellWhenCollected) {
	auto scene = std::make_unique<qv::Scene>();
	qv::SceneRefCell *const cell = scene->GetSceneRefCell();
	{
		qv::Node node = scene->CreateNode("a");
		gen_from_c_Node(L, &node, Copy);
		lua_setglobal(L, "orphan");
		qv::Transform transform = scene->CreateTransform();
		gen_from_c_Transform(L, &transform, Copy);
		lua_setglobal(L, "orphan_transform");
	}
	scene.reset();
	EXPECT_EQ(cell->count, 2); // the two boxes alone hold the cell now
	EXPECT_EQ(cell->scene, nullptr);
	EXPECT_EQ(lua.run("return orphan == orphan, orphan_transform == orphan_transform"), "true, true");
	lua.run("orphan = nil orphan_transform = nil");
	collect(); // the last box frees the cell (a leak or a second free shows under the address sanitizer)
}

TEST_F(SceneHandles, SceneViewHandsOutCountedNodesOfTheGivenScene) {
	qv::Scene scene;
	const qv::Node a = scene.CreateNode("a"), b = scene.CreateNode("b"), c = scene.CreateNode("c");
	qv::SceneView view;
	view.nodes = {c.ref, a.ref, b.ref};
	scene.DestroyNode(a.ref);
	gen_from_c_SceneView(L, &view, Copy);
	lua_setglobal(L, "view");
	view.nodes.clear(); // the box holds its own copy
	gen_from_c_Scene(L, &scene, NonOwning);
	lua_setglobal(L, "scene");

	expect({
	    {"nodes = view:GetNodes(scene) return #nodes, getmetatable(nodes).__name", "3, NodeList"},
	    {"return view:GetNodes(5)", "error: incorrect type for argument 1 to method GetNodes of SceneView, expected Scene scene"},
	    {"return view:GetNodes()", "error: incorrect number of arguments to method GetNodes of SceneView"},
	    {"return view == view, view:GetNodes(scene) == nodes", "true, false"},
	    // By name in view order; the destroyed "a" is passed over as a node without a name.
	    {"return view:GetNode(scene, 'b'):GetName(), view:GetNode(scene, 'a'):IsValid()", "b, false"},
	    {"return view:GetNode(scene, 'zzz'):IsValid()", "false"},
	    {"return view:GetNode(5, 'b')", "error: incorrect type for argument 1 to method GetNode of SceneView, expected Scene scene"},
	    {"return view:GetNode(scene, {})", "error: incorrect type for argument 2 to method GetNode of SceneView, expected string name"},
	    {"return view:GetNode(scene)", "error: incorrect number of arguments to method GetNode of SceneView"},
	});
	lua_getglobal(L, "nodes");
	void *object = nullptr;
	gen_to_c_NodeList(L, -1, &object);
	lua_pop(L, 1);
	ASSERT_NE(object, nullptr);
	const auto &nodes = *static_cast<const std::vector<qv::Node> *>(object);
	ASSERT_EQ(nodes.size(), 3u);
	EXPECT_EQ(nodes[0].ref, c.ref);
	EXPECT_EQ(nodes[1].ref, a.ref);
	EXPECT_EQ(nodes[2].ref, b.ref);
	EXPECT_TRUE(nodes[0].IsValid());
	EXPECT_FALSE(nodes[1].IsValid()); // stale, but handed out
	EXPECT_EQ(nodes[0].cell, scene.GetSceneRefCell());
}

struct TimeSignal : SceneHandles {
	qv::Signal<void(qv::time_ns)> signal;
	void SetUp() override {
		SceneHandles::SetUp();
		gen_from_c_Signal_returning_void_taking_time_ns(L, &signal, NonOwning);
		lua_setglobal(L, "signal");
		lua.run("calls = {} function log(t) calls[#calls + 1] = t end "
		        "function seen() local s = table.concat(calls, ' ') calls = {} return s end");
	}
};

TEST_F(TimeSignal, ListenersConnectDisconnectAndRunInOrder) {
	expect({
	    {"first = signal:Connect(log) second = signal:Connect(log) return signal:GetListenerCount()", "2"},
	    {"signal:Emit(5) return seen()", "5 5"},
	    {"signal:Disconnect(first) signal:Emit(6) return signal:GetListenerCount(), seen()", "1, 6"},
	    // A connection compares by identity, never by the listener it names.
	    {"return second == second, first == second, getmetatable(first).__name", "true, false, TimeCallbackConnection"},
	    // An error of one listener is swallowed; the others still run and the caller goes on.
	    {"signal:Connect(function() error('boom') end) signal:Connect(log) signal:Emit(7) return seen(), 'after'",
	     "7 7, after"},
	    {"signal:DisconnectAll() signal:Emit(8) return signal:GetListenerCount(), seen()", "0, "},
	    {"signal:Emit(1 << 40) return seen()", ""},
	});
	EXPECT_EQ(signal.GetListenerCount(), 0u);
	// The engine emits as well; the time arrives as an integer.
	lua.run("signal:Connect(function(t) log(math.type(t)) log(t) end)");
	signal.Emit(qv::time_ns(1) << 40);
	EXPECT_EQ(lua.run("return seen()"), "integer 1099511627776");
}

TEST_F(TimeSignal, ChangesDuringAnEmissionTakeEffectFromTheNext) {
	lua.run("function a(t) log('a' .. t) if t == 1 then signal:Disconnect(connection_b) signal:Connect(c) end end "
	        "function b(t) log('b' .. t) end function c(t) log('c' .. t) end "
	        "signal:Connect(a) connection_b = signal:Connect(b)");
	expect({
	    {"signal:Emit(1) return seen(), signal:GetListenerCount()", "a1 b1, 2"},
	    {"signal:Emit(2) return seen()", "a2 c2"},
	});
}

TEST_F(TimeSignal, ArgumentsAreCheckedAndListenersReleased) {
	expect({
	    {"signal:Emit(1.0)", "error: incorrect type for argument 1 to method Emit of Signal_returning_void_taking_time_ns, expected int64_t arg0"},
	    {"signal:Connect(setmetatable({}, {__call = log}))",
	     "error: incorrect type for argument 1 to method Connect of Signal_returning_void_taking_time_ns, expected "
	     "function_returning_void_taking_time_ns listener"},
	    {"signal:Connect(nil)",
	     "error: incorrect type for argument 1 to method Connect of Signal_returning_void_taking_time_ns, expected "
	     "function_returning_void_taking_time_ns listener"},
	    {"signal:Disconnect(5)",
	     "error: incorrect type for argument 1 to method Disconnect of Signal_returning_void_taking_time_ns, expected "
	     "TimeCallbackConnection connection"},
	    {"signal:Connect()", "error: incorrect number of arguments to method Connect of Signal_returning_void_taking_time_ns"},
	    {"signal:GetListenerCount(1)",
	     "error: incorrect number of arguments to method GetListenerCount of Signal_returning_void_taking_time_ns"},
	    // Scripts make no signal: the class has no constructor.
	    {"return getmetatable(signal).__name, signal == signal, getmetatable(qv.Signal_returning_void_taking_time_ns).__call",
	     "Signal_returning_void_taking_time_ns, true, nil"},
	});
	// The signal holds its Lua listeners; once it lets them go, they can be collected.
	lua.run("weak = setmetatable({}, {__mode = 'v'}) weak[1] = function() end signal:Connect(weak[1])");
	collect();
	EXPECT_EQ(lua.run("return weak[1] ~= nil"), "true");
	signal.DisconnectAll();
	collect();
	EXPECT_EQ(lua.run("return weak[1] ~= nil"), "false");
	// A copy of a signal is refused.
	lua_pushcfunction(L, [](lua_State *L) {
		return gen_from_c_Signal_returning_void_taking_time_ns(L, lua_touserdata(L, 1), Copy);
	});
	lua_pushlightuserdata(L, &signal);
	ASSERT_NE(lua_pcall(L, 1, 1, 0), LUA_OK);
	EXPECT_STREQ(lua_tostring(L, -1), "type Signal_returning_void_taking_time_ns is non-copyable and non-moveable");
	lua_pop(L, 1);
}

} // namespace
