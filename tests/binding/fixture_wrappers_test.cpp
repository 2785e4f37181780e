// The wrapper protocol, through the test interface generated from fixture/fixture.bind: overloads,
// defaults, lists and tables, results and out-parameters, the class frame and its refusals.
#include "bind_fixture.h"
#include "binding/fixture/fixture.h"
#include "lua_harness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace {

// Runs small Lua chunks against the generated fixture module and compares their results, or their
// error text, with an expected string. gtest builds a new fixture for each test, so each starts
// with a Lua state of its own in which SetUp has opened the module as fx. Within one test the
// chunks share that state: a global set by one row is there for the next, so the order of rows can
// matter. Several tests then turn to C++ to read object counts, engine objects or the Lua stack,
// which a script's results alone would not show.
struct Wrappers : ::testing::Test {
	qv_test::LuaState lua;
	// Tracked keeps its counts in statics, which outlive a single test. They are reset before the
	// module opens so that the exact counts asserted later start from a known state.
	void SetUp() override {
		fx::Tracked::Reset();
		lua.open("fx", luaopen_binding_fixture);
	}
	// Runs the cases in order on the one state. A mismatch is recorded with its chunk and the loop
	// goes on, so one wrong row does not hide the rows after it.
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
};

// Each argument cuts down the overloads still possible, and a message names what the remaining
// ones expected at the position that failed. Pick(1, 'x') is refused although Pick(1.5, 'x')
// reaches form 4: the integer 1 has already settled on the int v form, whose second parameter is
// int w. There is no going back to the float forms.
TEST_F(Wrappers, OverloadsNarrowPositionByPosition) {
	// Min(1, 2) gives the float 1.0 because the float form is tried before the int one, the same
	// order as in the message for Min('a', 2). An enumeration parameter wants a Lua integer, so
	// 0.0 is refused where 0 passes.
	expect({
	    {"return fx.Min(1, 2)", "1.0"},
	    {"return math.type(fx.Min(1, 2))", "float"},
	    {"return fx.Min(fx.Pair(1, 1), fx.Pair(0, 0)):Sum()", "0.0"},
	    {"return fx.Min('a', 2)",
	     "error: incorrect type for argument 1 to function Min, expected float a, int a or Pair a"},
	    {"return fx.Min(1, fx.Pair())", "error: incorrect type for argument 2 to function Min, expected float b"},
	    {"return fx.Min(1)", "error: incorrect number of arguments to function Min"},
	    {"return fx.Pick(1)", "1"},
	    {"return fx.Pick(1, 2)", "2"},
	    {"return fx.Pick(1.5, 2)", "3"},
	    {"return fx.Pick(1.5, 'x')", "4"},
	    {"return fx.Pick(1, 'x')", "error: incorrect type for argument 2 to function Pick, expected int w"},
	    {"return fx.Pick({}, 1)",
	     "error: incorrect type for argument 1 to function Pick, expected int v, float v or float v"},
	    {"return fx.Pick(1.5, true)",
	     "error: incorrect type for argument 2 to function Pick, expected int w or string w"},
	    {"return fx.Flip(0), fx.Flip(1)", "1, 0"},
	    {"return fx.Flip(0.0)", "error: incorrect type for argument 1 to function Flip, expected Mode m"},
	    // Enumerations are not checked against their enumerators: any value of the underlying type passes.
	    {"local h = fx.Holder() h.mode = 1000 return h.mode, fx.Flip(1000)", "1000, 0"},
	});
}

// Trailing defaults act as separate forms told apart by argument count. The results fit a factor
// of 2 and an offset of 0 when left out: 3 * 2 + 0 = 6, 3 * 3 + 0 = 9, 3 * 3 + 1 = 10. Counts
// outside one to three are refused as a count error, while a bad value within a valid count is a
// type error.
TEST_F(Wrappers, DefaultsGiveOneFormPerCount) {
	expect({
	    {"return fx.Scale(3), fx.Scale(3, 3), fx.Scale(3, 3, 1)", "6, 9, 10"},
	    {"return fx.Scale()", "error: incorrect number of arguments to function Scale"},
	    {"return fx.Scale(1, 2, 3, 4)", "error: incorrect number of arguments to function Scale"},
	    {"return fx.Scale(1, 2, 3.5)", "error: incorrect type for argument 3 to function Scale, expected int offset"},
	});
}

// A function with two list parameters accepts both as list boxes or both as plain tables. The
// first argument picks the form, which is why the error for the second names just one kind. A
// table is checked element by element, so a single 'x' refuses the whole table, and an empty one
// passes with a sum of 0. Count has no table form and takes the box alone.
TEST_F(Wrappers, ListParametersTakeListsOrPlainTablesButNotBoth) {
	expect({
	    {"return fx.Sum(fx.intList({1, 2, 3})), fx.Sum({1, 2, 3}), fx.Sum({})", "6, 6, 0"},
	    {"return fx.Sum({1, 'x'})", "error: incorrect type for argument 1 to function Sum, expected intList values or "
	                                "LuaTableOfint TableOf_values"},
	    {"local l = fx.intList({1}) return fx.Total(l, 1), fx.Total(l, l), fx.Total({1}, 1), fx.Total({1}, {2})",
	     "2, 2, 2, 3"},
	    {"return fx.Total(fx.intList(), {2})",
	     "error: incorrect type for argument 2 to function Total, expected int extra or intList more"},
	    {"return fx.Total({1}, fx.intList())",
	     "error: incorrect type for argument 2 to function Total, expected int extra or LuaTableOfint TableOf_more"},
	    {"return fx.Count(fx.intList({5, 6}))", "2"},
	    {"return fx.Count({5, 6})", "error: incorrect type for argument 1 to function Count, expected intList values"},
	});
}

// The length of a script's table decides how much the conversion asks for, so a huge length must
// end as a Lua error. A C++ exception must not escape through the Lua call.
TEST_F(Wrappers, ATableLongerThanAnyVectorRaisesInsteadOfThrowing) {
	// 63 values whose raw length is 2^62: the vector that length asks for cannot exist.
	lua.run("long = {} for k = 62, 0, -1 do long[1 << k] = 1 end");
	// Lua may report any border as the length, that is a filled index with an empty one after it.
	// Here 2 would do as well, since 3 is empty, so the first row pins the length the other rows
	// depend on. The last row shows that the state still converts ordinary tables after the three
	// failures.
	expect({
	    {"return #long", "4611686018427387904"},
	    {"return fx.Sum(long)", "error: not enough memory in function Sum"},
	    {"return fx.Total({1}, long)", "error: not enough memory in function Total"},
	    {"return fx.intList(long)", "error: not enough memory in intList constructor"},
	    {"return fx.Sum({1, 2}), #fx.intList({1, 2})", "3, 2"},
	});
}

// The C++ result comes first, followed by the out-parameters in order. A pure out-parameter is not
// passed at all, so Split(2.5, 1) is a count error. One that is also read is passed and returned:
// Bump(5) gives 5 and then 6.
TEST_F(Wrappers, ResultsComeFirstThenOutParameters) {
	// A class argument changed in place comes back as the very same box, hence rawequal(p, q) in
	// the Swap row. SharedPair makes a new box on each call around one engine object, so the write
	// of 30 shows through the second box although the two boxes differ. In the Range row, brackets
	// count from 1 and at() from 0: r[1] is 0 and r:at(2) is 2.
	expect({
	    {"return fx.Split(2.5)", "true, 2.0, 0.5"},
	    {"return fx.Split(2.5, 1)", "error: incorrect number of arguments to function Split"},
	    {"local lo, spread, hi = fx.Bounds(fx.Pair(3, 1)) return lo.a, spread, hi.a", "1.0, 2.0, 3.0"},
	    {"return fx.Bump(5)", "5, 6"},
	    {"local p = fx.Pair(1, 2) local r, n, q = fx.Swap(7, p) return r, n, rawequal(p, q), p.a, p.b", "7, 8, true, 2.0, 1.0"},
	    {"return fx.Swap(7, 3)", "error: incorrect type for argument 2 to function Swap, expected Pair p"},
	    {"return fx.Nothing()", "nil"},
	    {"return fx.Maybe(0), fx.Maybe(-5)", "nil, -5"},
	    {"return fx.Checked(3)", "3"},
	    {"return fx.Checked(-2)", "error: incorrect value -2 for argument 1 to function Checked, expected 0 or more"},
	    {"local r = fx.Range(3) return #r, r[1], r:at(2)", "3, 0, 2"},
	    {"return fx.MakePair(1, 2).b", "2.0"},
	    {"local p = fx.SharedPair() p.a = 30 return fx.SharedPair().a, rawequal(p, fx.SharedPair())", "30.0, false"},
	    {"return fx.FindTracked(true).value, fx.FindTracked(false)", "42, nil"},
	    {"return fx.TheScene().value, fx.Scene().value", "7, 7"},
	});
}

// Covers construction, methods, members and the class table. The object counts as an argument of a
// method: p.Set(5, 6) is one value short, while p.Set(5, 6, 7) has the right count and fails on
// argument 0, the object. Assigning an unknown member, a method or a static member is ignored
// without an error, and reading an unknown one gives nil.
TEST_F(Wrappers, ClassFrame) {
	// Each read of Pair.Unit gives a new copy. Setting a to 9 changes a copy that is dropped at
	// once, so the next read is 1.0 again, and two reads are equal because Pair compares by value.
	expect({
	    {"local p = fx.Pair(1, 2) return p.a, p.b, p:Sum()", "1.0, 2.0, 3.0"},
	    {"return fx.Pair('1', '2').b", "2.0"},
	    {"return fx.Pair().a", "0.0"},
	    {"return fx.Pair(1)", "error: incorrect type for argument 1 to Pair constructor, expected Pair p"},
	    {"return fx.Pair(1, 2, 3)", "error: incorrect number of arguments to Pair constructor"},
	    {"return fx.Node()", "error: attempt to call a table value (field 'Node')"},
	    {"local p = fx.Pair() p:Set(5, 6) return p.a, p.b", "5.0, 6.0"},
	    {"local p = fx.Pair() return p.Set(5, 6)", "error: incorrect number of arguments to method Set of Pair"},
	    {"local p = fx.Pair() return p.Set(5, 6, 7)",
	     "error: incorrect type for argument 0 to method Set of Pair, expected Pair"},
	    {"local p = fx.Pair() return p:Set(1, 'x')",
	     "error: incorrect type for argument 2 to method Set of Pair, expected float b"},
	    {"local p, q = fx.Pair(), fx.Pair(1, 1) q.Set(p, 4, 4) return fx.Pair().Set == q.Set, p.a, q.a",
	     "true, 4.0, 1.0"},
	    {"local p = fx.Pair() p.foo = 1 return p.foo, p[1], p[true], p.Unit.b", "nil, nil, nil, 1.0"},
	    {"return fx.Pair.a, fx.Pair.Set, fx.Pair.Unit.a", "nil, nil, 1.0"},
	    {"fx.Pair.x = function() end fx.Pair.Unit = 5 return rawget(fx.Pair, 'x'), fx.Pair.x, fx.Pair.Unit.a",
	     "nil, nil, 1.0"},
	    {"fx.Pair.Unit.a = 9 local u = fx.Pair.Unit u:Set(7, 7) return fx.Pair.Unit.a, fx.Pair.Unit == fx.Pair.Unit",
	     "1.0, true"},
	    {"local p = fx.Pair() p.a = '3' return p.a", "3.0"},
	    {"local p = fx.Pair() p.a = true",
	     "error: incorrect type for argument 1 to set member a of Pair, expected float a"},
	    {"local p = fx.Pair() p.Set = 1 p.Unit = fx.Pair(5, 5) return type(p.Set), p.Unit.a", "function, 1.0"},
	});
}

TEST_F(Wrappers, AConstructorCanBeAFunctionThatReturnsTheObject) {
	expect({
	    {"local t = fx.Tracked('abc') return t.value, t:Get(), fx.Tracked(5).value", "3, 3, 5"},
	    {"return fx.Tracked(1.5)", "error: incorrect type for argument 1 to Tracked constructor, expected int v or string text"},
	});
	// The function's result is the box's object itself, owned and released by the box.
	EXPECT_EQ(fx::Tracked::constructed, 2);
	// Lua frees an object with a finalizer in a later cycle than the one that runs the finalizer.
	// Two full collections take both steps for the boxes the finished chunks left behind.
	lua.run("collectgarbage() collectgarbage()");
	EXPECT_EQ(fx::Tracked::alive, 0);
}

// An operator needs its own class on the left, so 1 + Pair reaches the metamethod and is refused
// there. Subtraction has no metamethod and fails with Lua's own message. Pair compares by value
// and Tracked by object: two boxes of one Tracked are equal, two Tracked built from 1 are not. Lua
// asks the left operand's __eq first, so Pair == Tracked raises while Tracked == Pair is false.
TEST_F(Wrappers, OperatorsAndEquality) {
	expect({
	    {"return (fx.Pair(1, 2) + fx.Pair(3, 4)).b, (fx.Pair(1, 2) + 1).a, (fx.Pair(1, 2) + '1').b", "6.0, 2.0, 3.0"},
	    {"return 1 + fx.Pair()", "error: incorrect type for argument 0 to + operator of Pair, expected Pair"},
	    {"return fx.Pair() + 'x'",
	     "error: incorrect type for argument 1 to + operator of Pair, expected Pair p or float k"},
	    {"return fx.Pair() - fx.Pair()", "error: attempt to perform arithmetic on a Pair value"},
	    {"return fx.Pair(1, 2) == fx.Pair(1, 2), fx.Pair(1, 2) == fx.Pair(2, 1)", "true, false"},
	    {"return fx.Pair() == fx.Tracked()",
	     "error: incorrect type for argument 1 to == operator of Pair, expected Pair p"},
	    {"return fx.Tracked() == fx.Pair()", "false"},
	    {"local t = fx.Tracked() return t == t, t:Self() == t, rawequal(t:Self(), t), fx.Tracked(1) == fx.Tracked(1)",
	     "true, true, false, false"},
	    {"local eq = getmetatable(fx.Tracked()).__eq return eq(1, 2), eq(nil, fx.Tracked())", "false, false"},
	});
}

// A script can take a metamethod from the metatable and call it with anything, so each one must
// check its object before touching it. The class tag counts, not just being a box: a Tracked is
// refused by the setter of Pair. Looking up an unknown name or a method needs no object, so
// __index(5, 'zzz') is nil and 'Set' still gives a function.
TEST_F(Wrappers, MetamethodsCalledByHandRefuseOtherValues) {
	expect({
	    {"local m = getmetatable(fx.Pair()) return m.__index(5, 'a')",
	     "error: incorrect type for argument 0 to get member a of Pair, expected Pair"},
	    {"local m = getmetatable(fx.Pair()) return m.__index(5, 'zzz'), type(m.__index(5, 'Set'))", "nil, function"},
	    {"local m = getmetatable(fx.Pair()) m.__newindex(5, 'a', 1)",
	     "error: incorrect type for argument 0 to set member a of Pair, expected Pair"},
	    {"local m = getmetatable(fx.Pair()) m.__newindex(fx.Tracked(), 'a', 1)",
	     "error: incorrect type for argument 0 to set member a of Pair, expected Pair"},
	    {"local m = getmetatable(fx.intList()) return m.__len(fx.Pair())",
	     "error: incorrect type for argument 0 to # operator of intList, expected intList"},
	    {"local m = getmetatable(fx.intList()) return m.__index({}, 1)",
	     "error: incorrect type for argument 0 to index of intList, expected intList"},
	    {"local m = getmetatable(fx.Pair()) return m.__debugger_extand('x')",
	     "error: incorrect type for argument 0 to __debugger_extand of Pair, expected Pair"},
	    {"local m = getmetatable(fx.Pair()) return m.__add(5, fx.Pair())",
	     "error: incorrect type for argument 0 to + operator of Pair, expected Pair"},
	    {"local m = getmetatable(fx.Pair()) return m.__eq(5, fx.Pair())",
	     "error: incorrect type for argument 0 to == operator of Pair, expected Pair"},
	});
}

TEST_F(Wrappers, MembersReferIntoTheirParentAndKeepItAlive) {
	// In the last row, __debugger_extand returns one table with two uses: the member names at 1 to
	// 7, and the plain values under those names. The class member pair is listed by name but has
	// no value.
	expect({
	    {"local h = fx.Holder() h.pair.a = 5 return h.pair.a", "5.0"},
	    {"local h = fx.Holder() local c = h.corner c.a = 5 return h.corner.a", "0.0"},
	    {"local h = fx.Holder() local c = h.pair h.pair = fx.Pair(7, 8) return c.b", "8.0"},
	    {"local h = fx.Holder() h.name = 'x' h.count = 3 h.flag = true h.mode = 1 return h.name, h.count, h.flag, "
	     "h.mode",
	     "x, 3, true, 1"},
	    {"fx.Holder().name = 1",
	     "error: incorrect type for argument 1 to set member name of Holder, expected string name"},
	    {"fx.Holder().count = 1.5",
	     "error: incorrect type for argument 1 to set member count of Holder, expected int count"},
	    {"fx.Holder().pair = fx.Tracked()",
	     "error: incorrect type for argument 1 to set member pair of Holder, expected Pair pair"},
	    {"local p = fx.Holder().pair collectgarbage() collectgarbage() p.a = 3 return p.a", "3.0"},
	    {"local t = fx.Holder().tracked collectgarbage() collectgarbage() return t.value", "0"},
	    {"local s = fx.Tracked(5):Self() collectgarbage() collectgarbage() return s.value", "5"},
	    {"local h = fx.Holder() h.count = 4 h.name = 'n' local d = getmetatable(h).__debugger_extand(h) "
	     "return #d, d[1], d[7], d.count, d.name, d.flag, d.mode, d.pair",
	     "7, pair, mode, 4, n, false, 0, nil"},
	});
	// The boxes were locals of chunks that have ended, so nothing holds them now. Two full cycles,
	// one from Lua and one through the C API, let their finalizers run before the count is read.
	lua.run("collectgarbage()");
	lua_gc(lua.L, LUA_GCCOLLECT);
	EXPECT_EQ(fx::Tracked::alive, 0); // every Tracked made here is gone
}

// Larger returns one of its two arguments by reference, so the result has to hold both boxes. The
// result is no copy: setting p.a to 7 shows in l.a. AsForward on a plain Pipeline is a failed
// downcast and gives nil.
TEST_F(Wrappers, AReferenceAFunctionReturnsKeepsItsBoxArgumentsAlive) {
	expect({
	    // The argument's only holder is the result: collecting must not free what the result points into.
	    {"local f = fx.AsForward(fx.ForwardPipeline())\ncollectgarbage() collectgarbage()\nreturn fx.KindOf(f)", "2"},
	    {"local l = fx.Larger(fx.Pair(1, 1), fx.Pair(2, 3)) collectgarbage() collectgarbage() return l.a, l.b",
	     "2.0, 3.0"},
	    {"local p = fx.Pair(5, 5) local l = fx.Larger(p, fx.Pair()) p.a = 7 return l.a", "7.0"},
	    {"return fx.AsForward(fx.Pipeline())", "nil"},
	    // A single argument is the result's owner: releasing it by hand leaves a result every check refuses.
	    {"local p = fx.ForwardPipeline() local f = fx.AsForward(p) getmetatable(p).__gc(p) return fx.KindOf(f)",
	     "error: incorrect type for argument 1 to function KindOf, expected Pipeline p"},
	});
}

// What the engine gives as const (a result by const reference or pointer, a const module variable, and what lies
// inside them) serves every read and every argument the callee only reads, and refuses every write.
TEST_F(Wrappers, ReadOnlyBoxesServeReadsAndRefuseWrites) {
	// Being read-only passes from an object to the views into it: the pair of a constant holder
	// refuses Set but allows Sum. Whether a method or parameter is refused depends on whether it
	// may change the object. Larger returns a const reference, so its result is read-only even
	// when both arguments were writable. The expected sum of the constant list is 2 + 3 + 5 = 10.
	expect({
	    {"local h = fx.ConstantHolder() return h.count, h.name, h.pair.b, h.pair:Sum(), h.tracked:Get(), h.tracked.value",
	     "6, constant, 2.0, 3.0, 5, 5"},
	    {"local h = fx.ConstantHolder() return fx.Min(h.pair, fx.Pair(9, 9)).a, fx.Larger(h.pair, fx.Pair()).b, "
	     "fx.Pair(h.pair).a, h == fx.ConstantHolder()",
	     "1.0, 2.0, 1.0, true"},
	    {"local l = fx.ConstantList() return #l, l[3], l:at(0), l:size(), fx.Sum(l)", "3, 5, 2, 3, 10"},
	    {"return fx.FixedDial:Turns(), fx.DialTurns(fx.FixedDial)", "0, 0"},

	    {"fx.ConstantHolder().count = 1", "error: cannot set member count of a read-only Holder"},
	    {"fx.ConstantHolder().pair.a = 1", "error: cannot set member a of a read-only Pair"},
	    {"fx.ConstantHolder().pair:Set(1, 1)", "error: cannot call method Set on a read-only Pair"},
	    {"fx.ConstantHolder().tracked:Self()", "error: cannot call method Self on a read-only Tracked"},
	    {"fx.Larger(fx.Pair(1, 1), fx.Pair()).a = 0", "error: cannot set member a of a read-only Pair"},
	    {"fx.Swap(0, fx.ConstantHolder().pair)",
	     "error: cannot pass a read-only Pair as argument 2 to function Swap, which changes p"},
	    {"fx.ConstantList():push_back(7)", "error: cannot call method push_back on a read-only intList"},
	    {"fx.ConstantList():clear()", "error: cannot call method clear on a read-only intList"},
	    {"fx.ConstantList():reserve(9)", "error: cannot call method reserve on a read-only intList"},
	    {"fx.ConstantList()[1] = 7", "error: cannot assign an element of a read-only intList"},
	    {"fx.FixedDial:Turn()", "error: cannot call method Turn on a read-only Dial"},
	    {"fx.TurnDial(fx.FixedDial)",
	     "error: cannot pass a read-only Dial as argument 1 to function TurnDial, which changes d"},

	    // Copies are the script's own.
	    {"local p = fx.Pair(fx.ConstantHolder().pair) p.a = 9 local c = fx.ConstantHolder().corner c.a = 8 "
	     "local d = fx.Dial() d:Turn() fx.TurnDial(d) return p.a, c.a, d:Turns()",
	     "9.0, 8.0, 2"},
	});
	// An error message does not prove that nothing was written before it was raised, so the
	// engine's own objects are compared with their initial values.
	const fx::Holder &h = fx::ConstantHolder();
	EXPECT_EQ(h.count, 6);
	// The extra parentheses are needed: the preprocessor does not group by braces and would split
	// the macro's arguments at the comma in {1, 2}.
	EXPECT_EQ(h.pair, (fx::Pair{1, 2}));
	// The script set c.a to 8 on what it read from corner; 3 here shows that it wrote to a copy.
	EXPECT_EQ(h.corner, (fx::Pair{3, 4}));
	EXPECT_EQ(*fx::ConstantList(), (std::vector<int>{2, 3, 5}));
	// The two turns in the last row were made on the script's own Dial, so the engine's fixed one
	// is still at 0.
	EXPECT_EQ(fx::fixed_dial.turns, 0);
}

// Calling __gc by hand ends the object while its box is still reachable, so keeping the owner's
// box alive is not enough. Each check must also ask whether the owner still has its object, and
// reports a dead reference as a wrong type. The collector will later finalize the same box again,
// so a release has to leave the box fit for a second call.
TEST_F(Wrappers, BoxesIntoAnObjectReleasedByAHandCalledGcAreRefused) {
	expect({
	    {"local h = fx.Holder() local p = h.pair getmetatable(h).__gc(h) return p.a",
	     "error: incorrect type for argument 0 to get member a of Pair, expected Pair"},
	    {"local t = fx.Tracked(5) local s = t:Self() getmetatable(t).__gc(t) return s:Get()",
	     "error: incorrect type for argument 0 to method Get of Tracked, expected Tracked"},
	    // The owner is found through every level: a reference into a member of the released object.
	    {"local h = fx.Holder() local s = h.tracked:Self() getmetatable(h).__gc(h) return s.value",
	     "error: incorrect type for argument 0 to get member value of Tracked, expected Tracked"},
	    {"local h = fx.Holder() local p = h.pair getmetatable(h).__gc(h) return fx.Min(p, p)",
	     "error: incorrect type for argument 1 to function Min, expected float a, int a or Pair a"},
	    // A hand call on the reference itself releases nothing.
	    {"local h = fx.Holder() local t = h.tracked getmetatable(t).__gc(t) t.value = 2 return h.tracked.value", "2"},
	    // References into engine-owned objects have no owner box and stay valid.
	    {"local s = fx.FindTracked(true):Self() collectgarbage() return s.value", "42"},
	});
}

// Bracket indexes run from 1 to the size and at() from 0. Integers are cut to 32 bits: 4294967297
// is 2^32 + 1 and reads element 1, and 4294967295 is stored as -1. A key that is not an integer,
// such as 1.0 or '1', is looked up as a member name and gives nil.
TEST_F(Wrappers, ListClasses) {
	// The rows below share this global and depend on their order: the list has three elements
	// until push_back makes it four, and clear empties it.
	lua.run("l = fx.intList({10, 20, 30})");
	// Assignment checks the value before the index, so l[9] = 2.5 reports the type although 9 is
	// out of range. It also never grows a list: l[4] = 5 fails on three elements, where push_back
	// is the way to add one. PairList elements are read as copies, so pl[1].a = 5 leaves the list
	// at 1.0.
	expect({
	    {"return l[1], #l, l:size(), l:at(0), l[4294967297]", "10, 3, 3, 10, 10"},
	    {"return l[0]", "error: invalid lookup"},
	    {"return l[4]", "error: invalid lookup"},
	    {"return l[-1]", "error: invalid lookup"},
	    {"return l[1.0], l['1'], type(l.size)", "nil, nil, function"},
	    {"l[4] = 5", "error: invalid assignation"},
	    {"l[1] = 'x'", "error: invalid type in assignation, expected int"},
	    {"l[9] = 2.5", "error: invalid type in assignation, expected int"},
	    {"return l:at(3)", "error: Invalid index"},
	    {"return l:at(-1)", "error: Invalid index"},
	    {"return l:at(1.0)", "error: incorrect type for argument 1 to method at of intList, expected size_t idx"},
	    {"return l.at(0)", "error: incorrect number of arguments to method at of intList"},
	    {"l[2] = 7 l:push_back(4) return #l, l[2], l[4]", "4, 7, 4"},
	    {"l:push_back(1.5)", "error: incorrect type for argument 1 to method push_back of intList, expected int v"},
	    {"l:reserve(-1)", "error: cannot reserve room for that many elements in intList"},
	    {"l:reserve(100) l:clear() return #l", "0"},
	    {"return fx.intList({1, 2.5})",
	     "error: incorrect type for argument 1 to intList constructor, expected LuaTableOfint sequence"},
	    {"return fx.intList(1, 2)", "error: incorrect number of arguments to intList constructor"},
	    {"return fx.intList({4294967295})[1], #fx.intList({}), #fx.intList()", "-1, 0, 0"},
	    {"local pl = fx.PairList({fx.Pair(1, 2)}) pl[1].a = 5 return pl[1].a, pl:at(0).b", "1.0, 2.0"},
	    {"local pl = fx.PairList({fx.Pair(1, 2)}) pl[1] = fx.Tracked()",
	     "error: invalid type in assignation, expected fx::Pair"},
	    {"local pl = fx.PairList() pl:push_back(fx.Pair(3, 3)) pl[1] = fx.Pair(4, 4) return pl[1].a", "4.0"},
	});
}

// A handle type with a lookup reaches the engine only as an address the engine knows: any other integer, or a
// box of another tag, is the null handle (TokenIndex would read through it). A module function's null handle is
// nil, as is a null list element; the conversions keep 0.
TEST_F(Wrappers, HandlesAreLookedUpAndANullOneIsNil) {
	// These globals hold addresses the engine really issued. The rows and the C++ part below
	// compare against them.
	lua.run("t0, t2 = fx.IssueToken(0), fx.IssueToken(2)");
	// A lookup needs the exact address: t2 + 1 is unknown, becomes null, and TokenIndex answers
	// -1. In a list an unknown or zero value is stored as a null element, which still counts: {t0,
	// t2, 0} has length 3 although l[3] reads as nil. Address returns 1234 unchanged, so no lookup
	// is made on the way out to the script.
	expect({
	    {"return math.type(t2), fx.TokenIndex(t2), fx.TokenIndex(t0)", "integer, 2, 0"},
	    {"return fx.TokenIndex(fx.Pair())", "error: incorrect type for argument 1 to function TokenIndex, expected Token t"},
	    {"return fx.TokenIndex(0), fx.TokenIndex(12345), fx.TokenIndex(t2 + 1)", "-1, -1, -1"},
	    {"return fx.IssueToken(3), fx.Address(0), fx.Address(1234)", "nil, nil, 1234"},
	    {"local l = fx.TokenList({t0, t2, 0}) return #l, l:at(1) == t2, l[1] == t0, l[3], l:at(2)",
	     "3, true, true, nil, nil"},
	    {"local l = fx.TokenList() l:push_back(t2) l:push_back(777) return l[1] == t2, l[2]", "true, nil"},
	    {"local l = fx.TokenList({t0}) l[1] = 5 return l[1]", "nil"},
	    {"fx.TokenList():push_back('x')",
	     "error: incorrect type for argument 1 to method push_back of TokenList, expected Token v"},
	    {"fx.TokenList({t0})[1] = {}", "error: invalid type in assignation, expected fx::Token *"},
	    {"fx.TokenList({t0})[2] = t0", "error: invalid assignation"},
	    {"return fx.TokenList({1.5})",
	     "error: incorrect type for argument 1 to TokenList constructor, expected LuaTableOfToken sequence"},
	});
	// A box of the handle's own tag is taken as its object, then looked up like an integer.
	lua_State *L = lua.L;
	// Static, so that the class description outlives this body; the fixture's Lua state is
	// destroyed only after the body returns.
	static const qv::bind::Metatable token_class{"Token"};
	// The box's tag is the CRC-32 of the class name, and 5 is the length of Token without its
	// terminating zero. With another tag the converters would not take the box for a Token.
	qv::bind::push_box(L, crc32(0, reinterpret_cast<const Bytef *>("Token"), 5), token_class)->object =
	    fx::IssueToken(1);
	// Pops the box that push_box left on the stack and makes it reachable from the chunk below.
	lua_setglobal(L, "boxed");
	EXPECT_EQ(lua.run("return fx.TokenIndex(boxed), fx.TokenList({boxed})[1] == fx.IssueToken(1)"), "1, true");
	// Back to a plain sequence, a null element is the address 0.
	std::vector<fx::Token *> held = {fx::IssueToken(0), nullptr};
	// Leaves a plain table on the stack. Its null element has to be a number, because a nil would
	// be a hole that changes the length of the sequence.
	fx_from_c_LuaTableOfToken(L, &held, qv::bind::Copy);
	lua_setglobal(L, "seq");
	EXPECT_EQ(lua.run("return seq[1] == t0, seq[2]"), "true, 0");
	fx::Token *unknown = nullptr;
	lua_pushinteger(L, 12345);
	// Calls the converter directly, without the check that normally goes before it. 12345 has the
	// right Lua type but is no address the engine issued.
	fx_to_c_Token(L, -1, &unknown);
	EXPECT_EQ(unknown, nullptr);
	// The converter reads its stack slot and leaves it there, so the integer pushed above is
	// removed here.
	lua_pop(L, 1);
}

} // namespace

namespace {

// These functions work on another C++ type, but scripts pass and receive Pair. Turn returns a new
// box with Pair's metatable. Within sees the caller's own object: Within(p, p) is true, while
// another Pair with equal values gives false.
TEST_F(Wrappers, ConvertedTypesPassAsTheirClass) {
	// Turning (0, 2) by a quarter gives about (-2, 0). Adding 0.5 and taking the floor rounds to
	// the nearest integer, since the sine and cosine leave a small error.
	expect({{"local q = fx.Turn(fx.Pair(0, 2), math.pi / 2) return math.floor(q.a + 0.5), math.floor(q.b + 0.5)", "-2, 0"},
	        {"local p = fx.Pair(3, 4) local q = fx.Turn(p, 0) return rawequal(p, q), getmetatable(q) == getmetatable(p)",
	         "false, true"},
	        {"return fx.Radius(), fx.Radius(fx.Pair(3, 4))", "3.0, 5.0"},
	        {"local p = fx.Pair() return fx.Within(p, p), fx.Within(fx.Pair(), p)", "true, false"},
	        {"return fx.Turn(1, 0)", "error: incorrect type for argument 1 to function Turn, expected Pair p"},
	        {"return fx.Within(fx.Pair(), 1)", "error: incorrect type for argument 2 to function Within, expected Pair pair"}});
}

// The order is count and types first, then the guard, then the call. While closed, a bad argument
// is therefore reported as such, and only a valid call gets the guard's message.
TEST_F(Wrappers, TheGuardRunsAfterTheArgumentChecks) {
	// The rows depend on their order: g is kept for the later ones, and the refusals need the
	// closed state. The last row closes it again after the one that opened it.
	expect({{"return fx.Guarded('x')", "error: incorrect type for argument 1 to function Guarded, expected Mode m"},
	        {"return fx.Guarded()", "error: incorrect number of arguments to function Guarded"},
	        {"return fx.Guarded(fx.Mode_B)", "error: Guarded called while closed"},
	        {"g = fx.Gate() return g:Pass(1.5)", "error: incorrect type for argument 1 to method Pass of Gate, expected int v"},
	        {"return g:Pass(1)", "error: Gate:Pass called while closed"},
	        {"fx.SetOpen(true) return fx.Guarded(fx.Mode_B), g:Pass(1)", "1, 2"},
	        {"fx.SetOpen(false)", ""}});
}

} // namespace
