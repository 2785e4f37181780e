// Lua functions held as engine callbacks: calls, errors, lifetime and the closed state.
#include "bind_fixture.h"
#include "binding/bind_Lua.h"
#include "binding/fixture/fixture.h"
#include "foundation/log.h"
#include "foundation/signal.h"
#include "foundation/time.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Lua functions become std::function objects through the to_c functions, and the tests then call
// them from C++ as the engine would. The held function, its state and the C++ copies have separate
// lifetimes, and most tests turn on which of them ends first.
struct Callbacks : ::testing::Test {
	qv_test::LuaState lua;
	lua_State *L = lua.L;
	void SetUp() override { lua.open("fx", luaopen_binding_fixture); }

	// The engine callback that the Lua global `name` becomes.
	template <class F> F callback(const char *name, void (*to_c)(lua_State *, int, void *)) {
		// to_c writes through a void pointer, so nothing checks that F is the type it fills.
		// Callers must pair the two by hand. The value is popped afterwards, and the callback
		// keeps the function alive by itself.
		F f;
		lua_getglobal(L, name);
		to_c(L, -1, &f);
		lua_pop(L, 1);
		return f;
	}
};

// A global because the log hook is a plain function. The test that uses it sets it back to 0
// first.
int log_lines = 0;
void count_log(const char *, int, const char *, void *) { ++log_lines; }

TEST_F(Callbacks, SignalListenersGetConvertedArgumentsAndErrorsAreDiscarded) {
	lua.run("seen = {} function listen(t) seen[#seen + 1] = t end function fail(t) error('boom') end");
	using TimeCallback = std::function<void(qv::time_ns)>;
	qv::Signal<void(qv::time_ns)> signal;
	// The failing listener stands between two good ones, so the second listen is reached only if
	// the error stops neither Emit nor the listeners after it.
	signal.Connect(callback<TimeCallback>("listen", gen_to_c_function_returning_void_taking_time_ns));
	signal.Connect(callback<TimeCallback>("fail", gen_to_c_function_returning_void_taking_time_ns));
	signal.Connect(callback<TimeCallback>("listen", gen_to_c_function_returning_void_taking_time_ns));

	qv::set_log_hook(&count_log, nullptr);
	log_lines = 0;
	// Something is left on the stack on purpose: Emit has to leave the stack at the same height,
	// whatever lies there and even when a listener fails.
	lua_pushstring(L, "below");
	const int top = lua_gettop(L);
	signal.Emit(5);
	// 2^40 is 1099511627776, too large for 32 bits. Two emits to two good listeners make four
	// entries, and this value is the fourth.
	signal.Emit(qv::time_ns(1) << 40);
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(log_lines, 0);
	// The hook stays set for the whole process, so it is removed before other tests log anything.
	qv::set_log_hook(nullptr, nullptr);
	lua_settop(L, 0);
	EXPECT_EQ(lua.run("return #seen, seen[1], seen[2], math.type(seen[1]), seen[4]"),
	          "4, 5, 5, integer, 1099511627776");
}

TEST_F(Callbacks, ReleasingTheLastCopyLetsTheFunctionBeCollected) {
	// A weak table does not keep its value alive, so weak[1] shows whether anything else still
	// refers to the function.
	lua.run("weak = setmetatable({}, {__mode = 'v'}) weak[1] = function() end");
	lua.run("held = weak[1]");
	{
		qv::Signal<void(qv::time_ns)> signal;
		signal.Connect(
		    callback<std::function<void(qv::time_ns)>>("held", gen_to_c_function_returning_void_taking_time_ns));
		// Drops the script's own reference. From here to DisconnectAll the connected callback
		// alone keeps the function alive.
		lua.run("held = nil");
		lua_gc(L, LUA_GCCOLLECT);
		EXPECT_EQ(lua.run("return weak[1] ~= nil"), "true");
		signal.DisconnectAll();
	}
	lua_gc(L, LUA_GCCOLLECT);
	EXPECT_EQ(lua.run("return weak[1]"), "nil");
}

TEST_F(Callbacks, StringAndValuedCallbacks) {
	// got starts as 'unset' so that the nil seen after text(nullptr) proves the call was made with
	// nil.
	lua.run("got = 'unset' function text(s) got = s end");
	auto text =
	    callback<std::function<void(const char *)>>("text", gen_to_c_function_returning_void_taking_const_char_ptr);
	text(nullptr);
	EXPECT_EQ(lua.run("return got"), "nil");
	text("ab");
	EXPECT_EQ(lua.run("return got"), "ab");

	lua.run("function short(v) got = v end");
	auto short_cb = callback<std::function<void(uint16_t)>>("short", gen_to_c_function_returning_void_taking_uint16_t);
	// The largest uint16_t has to arrive as 65535 and not as a negative number.
	short_cb(65535);
	EXPECT_EQ(lua.run("return got"), "65535");

	// The comma expression pushes the integer 1 and then yields the index -1, so the value is on
	// the stack before the check runs.
	EXPECT_FALSE(gen_check_function_returning_void_taking_uint16_t(L, 0 + (lua_pushinteger(L, 1), -1)));
	// A table with __call can be called in Lua but is refused as a callback. Only real functions
	// pass, and C functions such as print are among them.
	lua.run("callable = setmetatable({}, {__call = function() end})");
	lua_getglobal(L, "callable");
	EXPECT_FALSE(gen_check_function_returning_void_taking_uint16_t(L, -1));
	lua_getglobal(L, "print");
	EXPECT_TRUE(gen_check_function_returning_void_taking_uint16_t(L, -1));
	lua_settop(L, 0);
}

TEST_F(Callbacks, AValuedCallbackAnswersTheLow16BitsOfAnInteger) {
	// 65536 + 7 has 7 in its low 16 bits, so 7 comes back. A float is not taken even when it is
	// whole, so 2.0 gives 0, as do no result and an error. With false the function is called with
	// nil.
	const qv_test::Case cases[] = {
	    {"return fx.Draw(function(v) return 300 end, true)", "300"},
	    {"return fx.Draw(function(v) return 65536 + 7 end, true)", "7"},
	    {"return fx.Draw(function(v) return v end, true)", "9"},
	    {"return fx.Draw(function(v) return v == nil and 1 or 2 end, false)", "1"},
	    {"return fx.Draw(function(v) return 2.0 end, true)", "0"},
	    {"return fx.Draw(function(v) end, true)", "0"},
	    {"return fx.Draw(function(v) error(5) end, true)", "0"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
}

TEST_F(Callbacks, ACallbackOfSeveralArgumentsAnswersThroughItsResultType) {
	// The result type here is a float, and it converts like a Lua number: the string '2.5' gives
	// 2.5, while a string that is no number, a Pair or an error gives 0.0.
	const qv_test::Case cases[] = {
	    {"return fx.Blend(function(p, n, s) return p.a + n + #s end, true)", "13.5"},
	    {"return fx.Blend(function(p, n, s) return tostring(p) .. s end, false)", "0.0"},
	    {"return fx.Blend(function(p, n, s) return '2.5' end, false)", "2.5"},
	    {"return fx.Blend(function(p) return p end, true)", "0.0"},
	    {"return fx.Blend(function() error('no') end, true)", "0.0"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
}

// The conversion back to Lua does not carry the engine function over. The script gets something it
// can call with any arguments, which returns nothing, and the FAIL shows if the engine function
// were reached.
TEST_F(Callbacks, EngineCallbacksReachScriptsAsFunctionsThatDoNothing) {
	std::function<void(qv::time_ns)> engine = [](qv::time_ns) { FAIL() << "never called"; };
	gen_from_c_function_returning_void_taking_time_ns(L, &engine, qv::bind::Copy);
	lua_setglobal(L, "f");
	EXPECT_EQ(lua.run("return select('#', f(1, 2, 3))"), "0");
}

TEST_F(Callbacks, ScriptCallbacksThroughWrappers) {
	// The function stays held between the calls, so 3 and 4 add up to 7.
	EXPECT_EQ(lua.run("hits = 0 fx.Store(function(v) hits = hits + v end) fx.Fire(3) fx.Fire(4) return hits"), "7");
	EXPECT_EQ(lua.run("fx.Store(function(v) error('inside') end) fx.Fire(1) return 'went on'"), "went on");
	EXPECT_EQ(
	    lua.run("fx.Store({})"),
	    "error: incorrect type for argument 1 to function Store, expected function_returning_void_taking_uint16_t f");
	// The held callback lives in the fixture and not in the Lua state, so it is let go here before
	// the next test.
	fx::Store(nullptr);
}

TEST_F(Callbacks, ACallbackMadeInACoroutineRunsAfterTheCoroutineEnds) {
	// The callback is made on the coroutine's own Lua thread, which is finished before the
	// callback is fired. It must therefore run on a thread that lasts as long as the state.
	lua.run("got = 0 co = coroutine.create(function() fx.Store(function(v) got = v end) end) coroutine.resume(co)");
	EXPECT_EQ(lua.run("return coroutine.status(co)"), "dead");
	// Fired from C++ while no Lua code is running.
	fx::Fire(12);
	EXPECT_EQ(lua.run("return got"), "12");
	fx::Store(nullptr);
}

TEST_F(Callbacks, ACallbackNeverTouchesAClosedState) {
	lua.run("function f(v) end");
	auto f = callback<std::function<void(uint16_t)>>("f", gen_to_c_function_returning_void_taking_uint16_t);
	auto copy = f;
	// Closes the state while f and its copy still hold the function, which is the order of a
	// callback that outlives its script.
	lua.close();
	f(1);    // does nothing
	copy(2); // nor does a copy
	f = nullptr;
	copy = nullptr; // no luaL_unref on the closed state (ASan would see it)
}

// A held argument: its box outlives the call for as long as the engine keeps the hold, and a hold that outlives its
// state lets go without touching it.
TEST_F(Callbacks, AHeldArgumentKeepsItsBoxUntilLetGo) {
	fx::Tracked::Reset();
	// The script keeps no reference to the Tracked it passes, so after two collections only the
	// engine's hold can have kept it alive.
	EXPECT_EQ(lua.run("fx.Keep(fx.Tracked(7)) collectgarbage() collectgarbage()"), "");
	ASSERT_NE(fx::Kept(), nullptr);
	EXPECT_EQ(fx::Kept()->value, 7);
	EXPECT_EQ(fx::Tracked::alive, 1);
	fx::Release();
	// Letting go does not delete at once. The box merely becomes collectable, and the collection
	// deletes the object.
	lua.run("collectgarbage() collectgarbage()");
	EXPECT_EQ(fx::Tracked::alive, 0);
	EXPECT_EQ(lua.run("fx.Keep(1)"), "error: incorrect type for argument 1 to function Keep, expected Tracked t");

	lua.run("fx.Keep(fx.Tracked(8))");
	// Closing the state collects the held box as well, so Kept has to answer null and not point to
	// the deleted object.
	lua.close();
	EXPECT_EQ(fx::Kept(), nullptr);
	EXPECT_EQ(fx::Tracked::alive, 0);
	fx::Release();
}

} // namespace
