// The script-event callers of both instances: the stack they leave, the arguments they push and the boxes'
// metatables, on Lua states holding one instance, the other or none.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "binding/event_callers.h"
#include "engine/forward/forward_pipeline.h"
#include "engine/physics/contacts.h"
#include "engine/render/pipeline_resources.h"
#include "engine/render/view_state.h"
#include "engine/scene/scene.h"
#include "failing_allocations.h"
#include "lua_harness.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <bgfx/bgfx.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);
using ToC = void (*)(lua_State *, int, void *);

// One instance of the interface with its nine callers.
struct Callers {
	// Serves as the suffix of the parameterised test names and as the label in failure output.
	const char *name;
	// Registers the instance in the state under the global qv and leaves the stack as it was.
	void (*open)(lua_State *L);
	FromC from_scene;
	// Writes the address of the boxed object through its last argument, so a caller passes a
	// pointer to a pointer and can then look at the box's own content.
	ToC to_frame_buffer;
	// The types are taken from the gen_ functions, so an embedded caller whose signature differs
	// does not compile.
	decltype(&gen_OnCollision) on_collision;
	decltype(&gen_OnUpdate_NodeCtx) on_update_node;
	decltype(&gen_OnAttachToNode) on_attach_to_node;
	decltype(&gen_OnDetachFromNode) on_detach_from_node;
	decltype(&gen_OnUpdate_SceneCtx) on_update_scene;
	decltype(&gen_OnAttachToScene) on_attach_to_scene;
	decltype(&gen_OnDetachFromScene) on_detach_from_scene;
	decltype(&gen_OnDestroy) on_destroy;
	decltype(&gen_OnSubmitSceneToForwardPipeline) on_submit;
};

// Filled by position, so the order must follow the members of Callers. The attach and detach
// callers take the same arguments, and swapping them could go unnoticed by the compiler. In the
// lambda, luaL_requiref sets the global and also leaves the module on the stack, hence the pop.
const Callers module_callers{"module",
                             [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); },
                             gen_from_c_Scene,
                             gen_to_c_FrameBufferHandle,
                             gen_OnCollision,
                             gen_OnUpdate_NodeCtx,
                             gen_OnAttachToNode,
                             gen_OnDetachFromNode,
                             gen_OnUpdate_SceneCtx,
                             gen_OnAttachToScene,
                             gen_OnDetachFromScene,
                             gen_OnDestroy,
                             gen_OnSubmitSceneToForwardPipeline};
// Same order as above, with the functions of the embedded instance.
const Callers embedded_callers{"embedded",
                               [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); },
                               qv_lua_from_c_Scene,
                               qv_lua_to_c_FrameBufferHandle,
                               qv_lua_OnCollision,
                               qv_lua_OnUpdate_NodeCtx,
                               qv_lua_OnAttachToNode,
                               qv_lua_OnDetachFromNode,
                               qv_lua_OnUpdate_SceneCtx,
                               qv_lua_OnAttachToScene,
                               qv_lua_OnDetachFromScene,
                               qv_lua_OnDestroy,
                               qv_lua_OnSubmitSceneToForwardPipeline};

// GoogleTest finds this by its name and argument type; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const Callers &callers, std::ostream *os) { *os << callers.name; }

// The stack from slot 1 up, as tostring shows each value.
std::string Stack(lua_State *L) {
	std::string out;
	for (int i = 1; i <= lua_gettop(L); ++i) {
		out += i > 1 ? " " : "";
		// luaL_tolstring pushes the string it returns. The text is copied into out before the pop,
		// and the pop brings the stack back to its height before the loop tests it again.
		out += luaL_tolstring(L, i, nullptr);
		lua_pop(L, 1);
	}
	return out;
}

// record keeps its arguments with table.pack, whose n counts trailing nils too. returns gives
// three results that a caller has to discard. raises uses level 0, so the message is exactly boom
// without a position. number is a global that cannot be called.
const char *const recorder = R"(
	function record(...) args = table.pack(...) end
	function returns() return 1, 2, 3 end
	function raises() error('boom', 0) end
	number = 5
)";

struct EventCallers : ::testing::TestWithParam<Callers> {
	qv_test::LuaState lua;
	lua_State *L = lua.L;
	qv::Scene scene;
	// Declared after scene, as the nodes are created in it while the fixture is being constructed.
	qv::Node a = scene.CreateNode("a"), b = scene.CreateNode("b");

	void SetUp() override {
		GetParam().open(L);
		// Comes after open, because a box takes its metatable from the state when it is pushed.
		// The policy must be NonOwning: the scene is a member of the fixture, and Lua must not
		// free it.
		GetParam().from_scene(L, &scene, qv::bind::NonOwning);
		lua_setglobal(L, "scene");
		ASSERT_EQ(lua.run(recorder), "");
	}
	// Puts the global `function` on the stack and gives what the callers take as its index.
	int put(const char *function) {
		// Usable inside a caller's argument list: the function is pushed before the call begins,
		// whatever the order in which the arguments are evaluated, so -1 is right on entry.
		lua_getglobal(L, function);
		return -1;
	}
};

// Whatever the outcome, the function is taken out of the stack and the values around it keep their
// order. Success adds nothing, so the three results of returns vanish, while a failure leaves its
// message on top.
TEST_P(EventCallers, LeaveTheStackAsDocumented) {
	// The function goes on top, or below two values named by an absolute or a negative index.
	struct StackCase {
		const char *function;
		const char *placing; // "top", "absolute", "relative"
		int status;
		const char *stack;
	};
	const StackCase cases[] = {
	    {"returns", "top", LUA_OK, "10 20"},
	    {"returns", "absolute", LUA_OK, "10 20 30 40"},
	    {"returns", "relative", LUA_OK, "10 20 30 40"},
	    {"raises", "top", LUA_ERRRUN, "10 20 boom"},
	    {"raises", "relative", LUA_ERRRUN, "10 20 30 40 boom"},
	    {"number", "absolute", LUA_ERRRUN, "10 20 30 40 attempt to call a number value"},
	    {"missing", "top", LUA_ERRRUN, "10 20 attempt to call a nil value"},
	};
	const Callers &c = GetParam();
	for (const StackCase &sc : cases) {
		// OnDestroy pushes no arguments and OnUpdate pushes two. The second kind shows that a
		// negative index is resolved against the stack at entry: after the pushes, -3 would name
		// another slot.
		for (int with_node = 0; with_node < 2; ++with_node) {
			SCOPED_TRACE(std::string(sc.function) + " " + sc.placing + (with_node ? " node" : " destroy"));
			lua_settop(L, 0);
			lua_pushinteger(L, 10);
			lua_pushinteger(L, 20);
			lua_getglobal(L, sc.function);
			int index = -1;
			if (std::string(sc.placing) != "top") {
				lua_pushinteger(L, 30);
				lua_pushinteger(L, 40);
				// The stack is 10, 20, function, 30, 40, so the function is slot 3 from the bottom
				// and -3 from the top.
				index = std::string(sc.placing) == "absolute" ? 3 : -3;
			}
			// Starts as the opposite of what is expected, so a caller that never writes ok fails
			// the test.
			bool ok = sc.status != LUA_OK;
			const int status = with_node ? c.on_update_node(L, index, a, 16, &ok) : c.on_destroy(L, index, &ok);
			EXPECT_EQ(status, sc.status);
			EXPECT_EQ(ok, sc.status == LUA_OK);
			EXPECT_EQ(Stack(L), sc.stack);
		}
	}
	lua_settop(L, 0);
	// The ok pointer may be null; the status alone then tells success from failure. The first call
	// must leave nothing behind for boom to be the sole value after the second.
	EXPECT_EQ(c.on_attach_to_scene(L, put("returns"), scene, nullptr), LUA_OK);
	EXPECT_EQ(c.on_attach_to_scene(L, put("raises"), scene, nullptr), LUA_ERRRUN);
	EXPECT_EQ(Stack(L), "boom");
}

TEST_P(EventCallers, PushTheEventsArgumentsInOrder) {
	const Callers &c = GetParam();
	const std::vector<qv::Contact> contacts{{{1.f, 2.f, 3.f}, {0.f, 1.f, 0.f}, -0.25f}, {{4.f, 5.f, 6.f}, {}, 0.5f}};
	struct ArgsCase {
		const char *event;
		// Lambdas without captures convert to plain function pointers, so the fixture and the
		// contacts are passed in as parameters.
		int (*raise)(const Callers &, EventCallers &, const std::vector<qv::Contact> &);
		const char *check;
		const char *expected;
	};
	const ArgsCase cases[] = {
	    {"OnCollision",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &l) {
		     // Equality is checked against nodes looked up afresh in the scene. The check also
		     // compares a with b, so that an equality that holds between any two nodes would be
		     // noticed.
		     return c.on_collision(t.L, t.put("record"), t.a, t.b, l, nullptr);
	     },
	     "return args.n, args[1] == scene:GetNode('a'), args[2] == scene:GetNode('b'), args[1] == args[2],"
	     " getmetatable(args[3]).__name, #args[3], args[3][1].P.y, args[3][1].d, args[3][2].P.z",
	     "3, true, true, false, ContactList, 2, 2.0, -0.25, 6.0"},
	    {"OnUpdate_NodeCtx",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     // -(2^62) needs the full 64 bits of a time value, so a narrowing on the way would
		     // change it. math.type also tells an integer from a float that compares equal.
		     return c.on_update_node(t.L, t.put("record"), t.a, -(qv::time_ns(1) << 62), nullptr);
	     },
	     "return args.n, args[1]:GetName(), math.type(args[2]), args[2] == -(1 << 62)", "2, a, integer, true"},
	    {"OnAttachToNode",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     return c.on_attach_to_node(t.L, t.put("record"), t.b, nullptr);
	     },
	     "return args.n, args[1]:GetName(), getmetatable(args[1]).__name", "1, b, Node"},
	    {"OnDetachFromNode",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     return c.on_detach_from_node(t.L, t.put("record"), t.b, nullptr);
	     },
	     "return args.n, args[1] == scene:GetNode('b')", "1, true"},
	    {"OnUpdate_SceneCtx",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     return c.on_update_scene(t.L, t.put("record"), t.scene, 16666667, nullptr);
	     },
	     "return args.n, args[1] == scene, args[1]:GetNode('a'):GetName(), math.type(args[2]), args[2]",
	     "2, true, a, integer, 16666667"},
	    {"OnAttachToScene",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     return c.on_attach_to_scene(t.L, t.put("record"), t.scene, nullptr);
	     },
	     "return args.n, args[1] == scene", "1, true"},
	    {"OnDetachFromScene",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     return c.on_detach_from_scene(t.L, t.put("record"), t.scene, nullptr);
	     },
	     "return args.n, getmetatable(args[1]).__name", "1, Scene"},
	    {"OnDestroy",
	     [](const Callers &c, EventCallers &t, const std::vector<qv::Contact> &) {
		     return c.on_destroy(t.L, t.put("record"), nullptr);
	     },
	     "return args.n", "0"},
	};
	for (const ArgsCase &ac : cases) {
		SCOPED_TRACE(ac.event);
		// Clears the former event's arguments, so a caller that never reaches record cannot pass
		// on old values.
		ASSERT_EQ(lua.run("args = nil"), "");
		EXPECT_EQ(ac.raise(c, *this, contacts), LUA_OK);
		EXPECT_EQ(lua_gettop(L), 0);
		EXPECT_EQ(lua.run(ac.check), ac.expected);
	}
}

TEST_P(EventCallers, SubmissionPushesTheViewIdFirstAndAFrameBufferCopy) {
	const Callers &c = GetParam();
	qv::ViewState view_state;
	qv::ForwardPipeline pipeline;
	qv::PipelineResources resources;
	const qv::Rect<int> rect(1, 2, 30, 40);
	bgfx::FrameBufferHandle frame_buffer{7};
	// 65535 is the largest 16-bit view id; it must reach the script as a positive integer and not
	// as -1.
	ASSERT_EQ(c.on_submit(L, put("record"), 65535, scene, rect, view_state, pipeline, resources, frame_buffer, nullptr),
	          LUA_OK);
	// Changes the caller's handle after the event. The box must still hold 7, which proves that it
	// keeps a copy and not a reference.
	frame_buffer.idx = 9;
	EXPECT_EQ(
	    lua.run("local names = {} for i = 2, 7 do names[#names + 1] = getmetatable(args[i]).__name end"
	            " return args.n, math.type(args[1]), args[1], table.concat(names, ' '), args[2] == scene,"
	            " args[3].ex"),
	    "7, integer, 65535, Scene IntRect ViewState ForwardPipeline PipelineResources FrameBufferHandle, true, 30");
	// The boxes stay reachable through the global args, so a full collection must leave them
	// usable.
	lua_gc(L, LUA_GCCOLLECT);
	// Gives the seventh argument a global name, by which lua_getglobal can fetch it.
	ASSERT_EQ(lua.run("fb = args[7]"), "");
	lua_getglobal(L, "fb");
	void *kept = nullptr;
	c.to_frame_buffer(L, -1, &kept);
	lua_pop(L, 1);
	ASSERT_NE(kept, nullptr);
	// A different address rules out a box around the local variable, and the 7 read below is the
	// value from the time of the call.
	EXPECT_NE(kept, &frame_buffer);
	EXPECT_EQ(static_cast<bgfx::FrameBufferHandle *>(kept)->idx, 7);
}

TEST_P(EventCallers, KeptNodeAndContactBoxesOutliveTheCallersTemporaries) {
	const Callers &c = GetParam();
	{
		// The node and the vector live in this block alone. They are gone when the script reads
		// its arguments, so the boxes must hold their own node and their own list of three
		// contacts.
		qv::Node other = scene.GetNode("b");
		std::vector<qv::Contact> contacts(3, qv::Contact{{1.f, 1.f, 1.f}, {0.f, 0.f, 1.f}, 0.125f});
		ASSERT_EQ(c.on_collision(L, put("record"), a, other, contacts, nullptr), LUA_OK);
	}
	lua_gc(L, LUA_GCCOLLECT);
	EXPECT_EQ(
	    lua.run("return args[2]:GetName(), args[2] == scene:GetNode('b'), #args[3], args[3][3].d, args[3][2].N.z"),
	    "b, true, 3, 0.125, 1.0");
}

// The second argument names the runs after the instance, module or embedded, in place of a running
// number.
INSTANTIATE_TEST_SUITE_P(Instances, EventCallers, ::testing::Values(module_callers, embedded_callers),
                         [](const auto &info) { return std::string(info.param.name); });

// Boxes take their metatable by class name from the state: none without an instance, the one registered
// there whichever set pushed them.
TEST(EventCallerBoxes, TakeTheMetatableRegisteredUnderTheClassName) {
	qv::Scene scene;
	qv::Node node = scene.CreateNode("n");
	for (const Callers *c : {&module_callers, &embedded_callers}) {
		SCOPED_TRACE(c->name);
		// No instance is opened here. The event still goes through, but its argument is a userdata
		// without a metatable, so a script could call no method on it.
		qv_test::LuaState bare;
		ASSERT_EQ(bare.run("function record(...) args = table.pack(...) end"), "");
		lua_getglobal(bare.L, "record");
		ASSERT_EQ(c->on_attach_to_node(bare.L, -1, node, nullptr), LUA_OK);
		EXPECT_EQ(bare.run("return args.n, type(args[1]), getmetatable(args[1])"), "1, userdata, nil");

		qv_test::LuaState embedded;
		// This state holds the embedded instance in both rounds. The module's caller must
		// therefore find the Node metatable that the embedded one registered, and GetName must
		// work on the box it pushed.
		embedded_callers.open(embedded.L);
		ASSERT_EQ(embedded.run("function record(...) args = table.pack(...) end"), "");
		lua_getglobal(embedded.L, "record");
		ASSERT_EQ(c->on_attach_to_node(embedded.L, -1, node, nullptr), LUA_OK);
		EXPECT_EQ(embedded.run("return getmetatable(args[1]) == debug.getregistry().Node, args[1]:GetName()"),
		          "true, n");
	}
}

// A failed allocation while the arguments are being boxed must come back as a status like any
// script error, and must not escape as a Lua error from the caller.
TEST(EventCallerBoxes, AMemoryErrorWhileBoxingReturnsItsStatusWithTheDocumentedStack) {
	qv_test::FailingAllocations state;
	lua_State *L = state.L;
	luaL_openlibs(L);
	qv_lua_bind_quorvel(L, "qv");
	ASSERT_EQ(luaL_dostring(L, "function record(...) args = table.pack(...) end"), LUA_OK);
	qv::Scene scene;
	qv::Node a = scene.CreateNode("a"), b = scene.CreateNode("b");
	const std::vector<qv::Contact> contacts(2);

	lua_pushinteger(L, 10);
	lua_getglobal(L, "record");
	// Puts a value above the function, so index -2 is used and the removal from the middle of the
	// stack is tested on the memory error path too.
	lua_pushinteger(L, 30);
	bool ok = true;
	// Allocations fail just around the call. The setup before it needs memory, and so does Stack
	// afterwards, which turns the integers into strings.
	state.failing = true;
	const int status = qv_lua_OnCollision(L, -2, a, b, contacts, &ok);
	state.failing = false;
	EXPECT_EQ(status, LUA_ERRMEM);
	EXPECT_FALSE(ok);
	EXPECT_EQ(Stack(L), "10 30 not enough memory");

	// The same state must work normally after the error. ok is false from the failed call, so the
	// success has to set it to true.
	lua_settop(L, 0);
	lua_getglobal(L, "record");
	EXPECT_EQ(qv_lua_OnCollision(L, -1, a, b, contacts, &ok), LUA_OK);
	EXPECT_TRUE(ok);
	EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
