// Values carried between two states made by NewLuaVM, both with the embedded script interface bound under
// "qv" (the source A is the fixture's L, the destination B a second state).
#include "allocation_budget.h"
#include "luavm_fixture.h"

#include "binding/embedded.h"
#include "engine/lua/lua_foreign.h"
#include "engine/lua/lua_vm.h"
#include "engine/lua/lua_watchdog.h"
#include "engine/lua/script_interface.h"
#include "foundation/profiler.h"

#include <string>
#include <vector>

using namespace qv;
using qv_test::allocate;
using qv_test::Budget;
using qv_test::LuaVMTest;
using qv_test::mentions;

namespace {

// B is created with the fixture object, before SetUp. It is destroyed in TearDown, when the
// LuaObjects local to the test body are already gone.
struct ForeignTest : LuaVMTest {
	lua_State *B = NewLuaVM();

	void SetUp() override {
		LuaVMTest::SetUp();
		qv_lua_bind_quorvel(L, "qv");
		qv_lua_bind_quorvel(B, "qv");
	}
	void TearDown() override {
		DestroyLuaVM(B);
		LuaVMTest::TearDown();
	}

	// The first value a chunk returns in S.
	static LuaObject value(lua_State *S, const char *chunk) {
		// A failing chunk is reported with its text and yields an empty LuaObject, so the caller
		// goes on without reading a missing result.
		std::vector<LuaObject> results;
		EXPECT_TRUE(Execute(S, chunk, "value", nullptr, &results)) << chunk;
		return results.empty() ? LuaObject() : std::move(results[0]);
	}
	// Whether a chunk run in S returns true.
	static bool holds(lua_State *S, const char *chunk) {
		std::vector<LuaObject> results;
		// An error, no result and a value that is not a boolean all count as false.
		return Execute(S, chunk, "check", nullptr, &results) && !results.empty() && LuaObjValue(results[0], false);
	}
};

// Each case takes a value from A, pushes it to B and lets a chunk of B judge it. Strings that read
// as numbers arrive as floats (' 0x10 ' becomes 16.0), and other strings end at their first zero
// byte. Whatever cannot cross pushes nothing, not even nil.
TEST_F(ForeignTest, OnlyNumbersBooleansStringsAndBoxesCrossAsTheirOwnKind) {
	struct Case {
		const char *source; // a chunk of A
		int pushed;
		const char *check; // a chunk of B on the global v, the value pushed
	} cases[] = {
	    {"return 3", 1, "return math.type(v) == 'integer' and v == 3"},
	    {"return 2.5", 1, "return math.type(v) == 'float' and v == 2.5"},
	    {"return '10'", 1, "return math.type(v) == 'float' and v == 10.0"},
	    {"return ' 0x10 '", 1, "return math.type(v) == 'float' and v == 16.0"},
	    {"return false", 1, "return v == false"},
	    {"return true", 1, "return v == true"},
	    {"return 'a\\0b'", 1, "return v == 'a'"},
	    {"return 'text'", 1, "return v == 'text'"},
	    {"return qv.Vec3(1, 2, 3)", 1,
	     "return getmetatable(v) == getmetatable(qv.Vec3(0, 0, 0)) and v.x == 1 and v.y == 2 and v.z == 3"},
	    {"return qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)", 1,
	     "return getmetatable(v) == getmetatable(qv.Mat4()) and v == qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)"},
	    {"local l = qv.Vec3List() l:push_back(qv.Vec3(7, 8, 9)) return l", 1,
	     "return getmetatable(v) == getmetatable(qv.Vec3List()) and #v == 1 and v[1].z == 9"},
	    {"return nil", 0, nullptr},
	    {"return {1, 2}", 0, nullptr},
	    {"return print", 0, nullptr},
	    {"return function() end", 0, nullptr},
	    {"return coroutine.create(function() end)", 0, nullptr},
	    {"return io.stdout", 0, nullptr}, // a userdata of another library
	    // A box whose object its __gc released already.
	    {"local l = qv.Vec3List() getmetatable(l).__gc(l) return l", 0, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.source);
		const LuaObject held = value(L, c.source);
		// The tops are taken after the value was fetched, so they measure the push alone: A must
		// be untouched and B must grow by exactly the returned count.
		const int top_a = lua_gettop(L), top_b = lua_gettop(B);
		ASSERT_EQ(PushForeign(B, held), c.pushed);
		EXPECT_EQ(lua_gettop(L), top_a);
		ASSERT_EQ(lua_gettop(B), top_b + c.pushed);
		if (c.pushed) {
			// Pops the value as it names it, so B is level again for the next case.
			lua_setglobal(B, "v");
			EXPECT_TRUE(holds(B, c.check));
		}
	}
	EXPECT_EQ(PushForeign(B, LuaObject()), 0);
	EXPECT_EQ(lua_gettop(B), 0);
	EXPECT_TRUE(warnings().empty());
}

TEST_F(ForeignTest, TheHoldersOwnStateGetsTheValueItselfWhateverItIs) {
	// A table cannot cross to another state, so getting it here shows that the same state takes a
	// different path, without conversion.
	const LuaObject table = value(L, "t = {} return t");
	ASSERT_EQ(PushForeign(L, table), 1);
	lua_getglobal(L, "t");
	// Raw equality compares identity without metamethods: it is the same table and not a copy.
	EXPECT_TRUE(lua_rawequal(L, -1, -2));
	lua_pop(L, 2);

	// Within one state a nil and an object without a reference both push one nil, whereas an empty
	// LuaObject pushed to B above gives nothing.
	for (const LuaObject &nothing : {CreateNil(L), LuaObject(L, LUA_NOREF)}) {
		ASSERT_EQ(PushForeign(L, nothing), 1);
		EXPECT_TRUE(lua_isnil(L, -1));
		lua_pop(L, 1);
	}
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ForeignTest, ACopiedBoxIsIndependentOfItsSource) {
	Execute(L, "a = qv.Vec3(1, 2, 3) m = qv.Mat4()", "source");
	const LuaObject vec = Get(L, "a"), mat = Get(L, "m");
	SetForeign(B, "b", vec);
	SetForeign(B, "n", mat);
	// Each side is changed after the copy, and both are then checked, so sharing in either
	// direction would show.
	ASSERT_TRUE(Execute(B, "b.x = 10 qv.SetRow(n, 0, qv.Vec4(5, 5, 5, 5))", "change"));
	ASSERT_TRUE(Execute(L, "a.y = 20", "change"));
	EXPECT_TRUE(holds(L, "return a.x == 1 and a.y == 20 and m == qv.Mat4()"));
	EXPECT_TRUE(holds(B, "return b.x == 10 and b.y == 2 and n ~= qv.Mat4()"));
	EXPECT_TRUE(warnings().empty());
}

TEST_F(ForeignTest, WithoutTheScriptInterfaceABoxDoesNotCrossAndPlainValuesStillDo) {
	Execute(L, "a = qv.Vec3(1, 2, 3)", "source");
	// Kept so that the interface can be put back: it is set for the whole process, and later tests
	// need it.
	const ScriptInterface &installed = GetScriptInterface();
	SetScriptInterface(nullptr);
	EXPECT_EQ(PushForeign(B, Get(L, "a")), 0);
	EXPECT_EQ(PushForeign(B, value(L, "return 7")), 1);
	lua_pop(B, 1);
	SetScriptInterface(&installed);
	EXPECT_EQ(lua_gettop(B), 0);
	ASSERT_EQ(PushForeign(B, Get(L, "a")), 1);
	lua_pop(B, 1);
}

TEST_F(ForeignTest, SetForeignAssignsWhatCrossesAndLeavesTheStacksAsFound) {
	// __newindex runs only for keys the table lacks. It notes the key in seen and stores the value
	// with rawset, so later writes to that key go straight into the table.
	const LuaObject table = value(B, "t = setmetatable({field = 'old', seen = {}}, {__newindex = function(t, k, v) "
	                                 "rawset(t.seen, #t.seen + 1, k) rawset(t, k, v) end}) return t");
	const int top_a = lua_gettop(L), top_b = lua_gettop(B);
	// Many rounds, so that even one slot left behind per call would show in the tops below.
	for (int i = 0; i < 10000; ++i)
		SetForeign(table, "number", MakeLuaObj(L, i));
	EXPECT_EQ(lua_gettop(L), top_a);
	EXPECT_EQ(lua_gettop(B), top_b);
	EXPECT_TRUE(holds(B, "return t.number == 9999"));

	SetForeign(table, 3, MakeLuaObj(L, "third"));
	SetForeign(table, "field", value(L, "return {}")); // cannot cross: the field keeps its value
	SetForeign(B, "global", MakeLuaObj(L, 2.5f));
	SetForeign(B, "field", LuaObject()); // nothing either
	EXPECT_TRUE(holds(B, "return t[3] == 'third' and t.field == 'old' and global == 2.5 and field == nil"));
	// The 10000 writes to number count once, since only the first found the key absent. The write
	// to 3 is the second entry, and field was there from the start.
	EXPECT_TRUE(holds(B, "return #t.seen == 2 and t.seen[1] == 'number' and t.seen[2] == 3"))
	    << "both table forms are ordinary assignments";
	EXPECT_EQ(lua_gettop(L), top_a);
	EXPECT_EQ(lua_gettop(B), top_b);

	// A raising __newindex is warned and ends the assignment only.
	const LuaObject strict = value(B, "return setmetatable({}, {__newindex = function() error('read only') end})");
	SetForeign(strict, "x", MakeLuaObj(L, 1));
	EXPECT_TRUE(mentions(warnings(), "read only"));
	EXPECT_EQ(lua_gettop(B), top_b);
}

TEST_F(ForeignTest, CallForeignTakesArgumentsOfAnyStateAndKeepsPositions) {
	// f returns its argument count first, so trailing nils are counted and a shifted argument
	// would be noticed.
	Execute(B, "function f(...) return select('#', ...), ... end "
	           "function two() return 'first', 'second' end "
	           "function fails() error('it fails') end",
	        "functions");
	const LuaObject in_b = value(B, "return 'of B'");
	std::vector<LuaObject> results;
	ASSERT_TRUE(CallForeign(B, "f", {MakeLuaObj(L, 7), value(L, "return {}"), in_b, LuaObject(), MakeLuaObj(L, "x")},
	                        &results));
	// The count and the five arguments, which mix values of A, a table that cannot cross, a value
	// of B itself and an empty object.
	ASSERT_EQ(results.size(), 6u);
	for (const LuaObject &r : results)
		EXPECT_EQ(r.L, B);
	EXPECT_EQ(LuaObjValue(results[0], 0), 5) << "one value per argument, nil for what cannot cross";
	EXPECT_EQ(LuaObjValue(results[1], 0), 7);
	// The table becomes nil instead of being dropped, so the arguments after it keep their places.
	// The empty object does the same at index 4.
	EXPECT_EQ(results[2].ref, LUA_REFNIL);
	EXPECT_EQ(LuaObjValue(results[3], std::string()), "of B");
	EXPECT_EQ(results[4].ref, LUA_REFNIL);
	EXPECT_EQ(LuaObjValue(results[5], std::string()), "x");

	ASSERT_TRUE(CallForeign(Get(B, "two"), {}, &results));
	ASSERT_EQ(results.size(), 2u);
	EXPECT_EQ(LuaObjValue(results[0], std::string()), "first");
	EXPECT_EQ(LuaObjValue(results[1], std::string()), "second");
	EXPECT_TRUE(warnings().empty());

	// A failure is reported with the call stack and leaves the results as they were.
	const int kept = results[0].ref;
	EXPECT_FALSE(CallForeign(B, "fails", {MakeLuaObj(L, 1)}, &results));
	ASSERT_EQ(results.size(), 2u);
	EXPECT_EQ(results[0].ref, kept);
	ASSERT_EQ(warnings().size(), 1u);
	EXPECT_TRUE(mentions(warnings(), "Runtime error on Lua VM"));
	EXPECT_TRUE(mentions(warnings(), "it fails"));
	EXPECT_TRUE(mentions(warnings(), "Callstack:"));
	EXPECT_FALSE(CallForeign(B, "missing", {}, &results)) << "a missing global is nil, which cannot be called";
	EXPECT_TRUE(mentions(warnings(), "attempt to call a nil value"));
	EXPECT_EQ(lua_gettop(L), 0);
	EXPECT_EQ(lua_gettop(B), 0);
}

TEST_F(ForeignTest, CallForeignStampsTheWatchdogAndOpensItsProfilerSection) {
	// Closes whatever earlier tests recorded, so that the section found below comes from this
	// call.
	EndProfilerFrame();
	InstallExecutionWatchdog(B, 60'000'000'000);
	// The chunk sets the stamp to 0 as its last step. The call passes only if CallForeign writes a
	// fresh stamp before spin runs, and the loop gives the watchdog instructions to check in.
	Execute(B, "function spin() for i = 1, 10000 do end return true end __VM_watchdog_timestamp = 0", "spin");
	std::vector<LuaObject> results;
	EXPECT_TRUE(CallForeign(B, "spin", {}, &results)) << "a stamp decades old would stop the first check";
	EXPECT_TRUE(warnings().empty());
	bool opened = false;
	for (const ProfilerFrame::Task &task : CaptureProfilerFrame().tasks)
		opened = opened || task.name == "LuaVM.CallForeign";
	EXPECT_TRUE(opened);
	EndProfilerFrame();
}

// Everything that crosses into D with values of A.
void carry_everything(lua_State *A, lua_State *D) {
	// Starts with one element, so that a call that fails also meets results that are not empty.
	std::vector<LuaObject> results(1);
	// The values are made in A, whose memory is not limited, so the failures strike only on the
	// side of D.
	Execute(A, "v, m, s = qv.Vec3(1, 2, 3), qv.Mat4(), 'a string long enough to need memory of its own'", "values");
	const LuaObject vec = Get(A, "v"), mat = Get(A, "m"), text = Get(A, "s");
	// A push that failed leaves nothing on the stack, so the pop depends on the returned count.
	for (const LuaObject *o : {&vec, &mat, &text})
		if (PushForeign(D, *o))
			lua_pop(D, 1);
	SetForeign(D, "a_global_name_long_enough", text);
	const LuaObject table = CreateTable(D);
	SetForeign(table, "a_field_name_long_enough", vec);
	SetForeign(table, 1000, mat);
	LuaObject function;
	// A failed compile leaves one value on the stack of D, which has to be popped to keep it
	// level.
	if (Compile(D, "return select('#', ...), ...", "echo", function))
		CallForeign(function, {vec, text, mat}, &results);
	else
		lua_pop(D, 1);
}

// Every allocation of the destination fails once in turn, with every later one: each operation ends with a
// warning at worst, the destination still works once memory returns, and under the sanitizers nothing leaks.
TEST(ForeignLuaWork, EveryAllocationOfTheDestinationMayFail) {
	// Warnings are expected by the hundred here, so they are swallowed. The hook is removed at the
	// end of the test.
	set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
	lua_State *A = NewLuaVM();
	qv_lua_bind_quorvel(A, "qv");
	// One full round with a new destination. A limit of -1 means none, and the return value is the
	// number of allocations the carrying made.
	const auto run = [&](long allowed) {
		// Declared before the state that uses it, since the allocator reads it until lua_close
		// returns.
		Budget budget;
		lua_State *D = lua_newstate(allocate, &budget);
		luaL_openlibs(D);
		qv_lua_bind_quorvel(D, "qv");
		const long before = budget.made;
		// Limited only now: opening the libraries and binding the interface must succeed, or the
		// round would test the setup instead.
		budget.allowed = allowed;
		carry_everything(A, D);
		// Memory returns before the checks, which need allocations of their own.
		budget.allowed = -1;
		const long needed = budget.made - before;
		EXPECT_EQ(lua_gettop(A), 0);
		EXPECT_EQ(lua_gettop(D), 0);
		std::vector<LuaObject> results;
		EXPECT_TRUE(Execute(D, "return qv.Vec3(1, 1, 1).x", "after", nullptr, &results));
		EXPECT_EQ(results.size(), 1u);
		// The results hold references into D, so they must be released while it is still open.
		results.clear();
		lua_close(D);
		return needed;
	};
	// The unlimited round measures how many allocations there are to fail. The lower bound guards
	// against a loop that would test next to nothing.
	const long needed = run(-1);
	ASSERT_GT(needed, 10);
	// With n allowed, allocation n + 1 is the first to fail. The last round, n equal to needed,
	// allows as many as the unlimited one used.
	for (long n = 0; n <= needed; ++n) {
		SCOPED_TRACE(n);
		run(n);
	}
	DestroyLuaVM(A);
	set_log_hook(nullptr, nullptr);
}

} // namespace
