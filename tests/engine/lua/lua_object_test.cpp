/*
 * Checks how LuaObject keeps a Lua value alive from C++: an object pairs a state, L, with a
 * registry reference, ref, and Push puts the value back on the stack. The tests follow that
 * reference through copies, moves and Clear, using registry_size to see slots taken and given
 * back. They then cover the conversions MakeLuaObj and LuaObjValue, and Get and Set on globals and
 * tables. Where a test records the stack top, the calls under test must leave it unchanged.
 */
#include "luavm_fixture.h"

#include "engine/lua/lua_object.h"

#include <cstdint>
#include <vector>

using namespace qv;
using qv_test::LuaVMTest;

namespace {

using LuaObjectTest = LuaVMTest;

} // namespace

// An object can be without a value in two ways: default-constructed, with no state and LUA_NOREF,
// or holding nil, with a state and LUA_REFNIL. Both test false, so code that must tell them apart
// has to look at ref or L.
TEST_F(LuaObjectTest, EmptyAndNilObjectsTestFalseAndPushNil) {
	const int top = lua_gettop(L);
	LuaObject empty;
	EXPECT_EQ(empty.L, nullptr);
	EXPECT_EQ(empty.ref, LUA_NOREF);
	EXPECT_FALSE(empty);

	lua_pushnil(L);
	const LuaObject popped = Pop(L);
	const LuaObject created = CreateNil(L);
	const LuaObject missing = Get(L, "no_such_global");
	for (const LuaObject *o : {&popped, &created, &missing}) {
		EXPECT_EQ(o->L, L);
		EXPECT_EQ(o->ref, LUA_REFNIL);
		EXPECT_FALSE(*o);
		o->Push();
		EXPECT_TRUE(lua_isnil(L, -1));
		lua_pop(L, 1);
	}
	EXPECT_EQ(lua_gettop(L), top);

	LuaObject falsy = MakeLuaObj(L, false);
	EXPECT_TRUE(falsy) << "false is a value, not nil";
}

TEST_F(LuaObjectTest, CopiesTakeTheirOwnReferenceToTheSameValue) {
	const int slots = registry_size();
	{
		const LuaObject table = CreateTable(L);
		ASSERT_GE(table.ref, 0);
		LuaObject copy(table);
		LuaObject assigned;
		assigned = table;
		EXPECT_NE(copy.ref, table.ref);
		EXPECT_NE(assigned.ref, table.ref);
		EXPECT_NE(assigned.ref, copy.ref);
		// Three objects hold one table through three slots, so destroying one object cannot free
		// the reference of another.
		EXPECT_EQ(registry_size(), slots + 3);
		table.Push();
		copy.Push();
		assigned.Push();
		EXPECT_TRUE(lua_rawequal(L, -1, -2));
		EXPECT_TRUE(lua_rawequal(L, -1, -3));
		lua_pop(L, 3);

		// Copy-assigning over a held value releases it first; self-assignment keeps the reference.
		assigned = MakeLuaObj(L, "text");
		assigned = copy;
		assigned = static_cast<const LuaObject &>(assigned);
		// The count is still three: the string took the place of assigned's first table reference,
		// and copying over it gave the string's slot back.
		EXPECT_EQ(registry_size(), slots + 3);
		copy.Clear();
		EXPECT_EQ(copy.ref, LUA_NOREF);
		EXPECT_EQ(copy.L, L) << "releasing keeps the state";
		EXPECT_EQ(registry_size(), slots + 2);
	}
	EXPECT_EQ(registry_size(), slots);
	// Every slot was released once: two new references still get two different slots.
	const LuaObject a = CreateTable(L), b = CreateTable(L);
	// luaL_unref chains free slots into a list. A slot released twice would be linked to itself,
	// and luaL_ref would hand it to both objects.
	EXPECT_NE(a.ref, b.ref);
}

TEST_F(LuaObjectTest, CopyingEmptyObjectsGivesEmptyObjects) {
	const int slots = registry_size();
	std::vector<LuaObject> list(3);
	list[1] = CreateTable(L);
	// luaL_ref stores nothing for nil and returns LUA_REFNIL, so of the three elements only the
	// table takes a slot, and copying the list adds one slot, not three.
	list[2] = CreateNil(L);
	{
		const std::vector<LuaObject> copy = list;
		EXPECT_EQ(copy[0].ref, LUA_NOREF);
		EXPECT_EQ(copy[0].L, nullptr);
		EXPECT_GE(copy[1].ref, 0);
		EXPECT_EQ(copy[2].ref, LUA_REFNIL);
		EXPECT_EQ(registry_size(), slots + 2);
	}
	EXPECT_EQ(registry_size(), slots + 1);

	// An empty source leaves the target empty with the state it had.
	const LuaObject empty;
	LuaObject target = CreateTable(L);
	target = empty;
	EXPECT_EQ(target.ref, LUA_NOREF);
	EXPECT_EQ(target.L, L);
	EXPECT_EQ(registry_size(), slots + 1);

	// Clear on nil hands -1 to luaL_unref, which ignores it.
	list[2].Clear();
	EXPECT_EQ(list[2].ref, LUA_NOREF);
}

TEST_F(LuaObjectTest, MovesLeaveTheSourceWithoutStateOrReference) {
	const int slots = registry_size();
	LuaObject source = CreateTable(L);
	// A move hands over this same number and takes no new slot. The source has to forget it, or
	// two destructors would release one slot.
	const int ref = source.ref;
	LuaObject moved(std::move(source));
	EXPECT_EQ(source.L, nullptr);
	EXPECT_EQ(source.ref, LUA_NOREF);
	EXPECT_EQ(moved.ref, ref);

	LuaObject target = MakeLuaObj(L, "old");
	target = std::move(moved);
	EXPECT_EQ(target.ref, ref);
	EXPECT_EQ(moved.L, nullptr);
	EXPECT_EQ(moved.ref, LUA_NOREF);
	EXPECT_EQ(registry_size(), slots + 1) << "the string the target held was released";

	target = LuaObject(); // moving an empty object in empties the target and its state
	EXPECT_EQ(target.L, nullptr);
	EXPECT_EQ(registry_size(), slots);
}

TEST_F(LuaObjectTest, MakeLuaObjPushesTheEngineValue) {
	const int top = lua_gettop(L);
	const LuaObject b = MakeLuaObj(L, true);
	const LuaObject i = MakeLuaObj(L, -5);
	const LuaObject f = MakeLuaObj(L, 0.5f);
	const LuaObject s = MakeLuaObj(L, std::string("ab\0cd", 5));
	const LuaObject literal = MakeLuaObj(L, "literal");
	EXPECT_EQ(lua_gettop(L), top);

	b.Push();
	EXPECT_EQ(lua_type(L, -1), LUA_TBOOLEAN);
	i.Push();
	EXPECT_TRUE(lua_isinteger(L, -1));
	EXPECT_EQ(lua_tointeger(L, -1), -5);
	f.Push();
	EXPECT_FALSE(lua_isinteger(L, -1));
	EXPECT_EQ(lua_tonumber(L, -1), 0.5);
	s.Push();
	size_t len = 0;
	EXPECT_STREQ(lua_tolstring(L, -1, &len), "ab");
	EXPECT_EQ(len, 2u) << "the text ends at the first zero byte";
	literal.Push();
	EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
	lua_settop(L, top);
}

TEST_F(LuaObjectTest, LuaObjValueReadsOnlyItsOwnKindOfValue) {
	struct Case {
		const char *value;
		int int_result;            // default 7
		float float_result;        // default -1
		bool bool_result;          // default true
		const char *string_result; // default "d"
	};
	// The int reader takes only Lua integers, so 3.0 and '12' give the default 7, while the float
	// reader also converts numeric strings. For (1 << 32) + 3 = 4294967299 the int keeps the low
	// 32 bits, 3, and the float rounds to 4294967296, as floats of that size lie 512 apart. For
	// nil the bool reader gives the default true, not false.
	const Case cases[] = {
	    {"return 5", 5, 5.f, true, "5"},        {"return 3.0", 7, 3.f, true, "3.0"},
	    {"return '12'", 7, 12.f, true, "12"},   {"return '1.5'", 7, 1.5f, true, "1.5"},
	    {"return 42", 42, 42.f, true, "42"},    {"return (1 << 32) + 3", 3, 4294967296.f + 3.f, true, "4294967299"},
	    {"return -1", -1, -1.f, true, "-1"},    {"return nil", 7, -1.f, true, "d"},
	    {"return false", 7, -1.f, false, "d"},  {"return {}", 7, -1.f, true, "d"},
	    {"return 'a\\0b'", 7, -1.f, true, "a"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value);
		push_values(c.value, 1);
		const LuaObject o = Pop(L);
		const int top = lua_gettop(L);
		EXPECT_EQ(LuaObjValue(o, 7), c.int_result);
		EXPECT_EQ(LuaObjValue(o, -1.f), c.float_result);
		EXPECT_EQ(LuaObjValue(o, true), c.bool_result);
		EXPECT_EQ(LuaObjValue(o, std::string("d")), c.string_result);
		EXPECT_EQ(LuaObjValue(o, "d"), c.string_result);
		EXPECT_EQ(lua_gettop(L), top);
	}
	const LuaObject number = MakeLuaObj(L, 42);
	EXPECT_EQ(LuaObjValue(number, ""), "42");
	// lua_tolstring turns a number into a string in the stack slot it reads. That slot must be a
	// pushed copy, so that the registry keeps the integer.
	number.Push();
	EXPECT_TRUE(lua_isinteger(L, -1)) << "reading a number as text leaves the held value a number";
	lua_pop(L, 1);
}

TEST_F(LuaObjectTest, GetAndSetGlobalsIndicesAndKeys) {
	const int top = lua_gettop(L);
	Set("answer", MakeLuaObj(L, 42));
	EXPECT_EQ(LuaObjValue(Get(L, "answer"), 0), 42);

	// A proxy table: raw access by index ignores its metatable, access by key goes through it.
	push_values("seen = {} "
	            "return setmetatable({}, {__index = function(t, k) return 'meta ' .. tostring(k) end, "
	            "__newindex = function(t, k, v) seen[k] = v end})",
	            1);
	const LuaObject proxy = Pop(L);
	// A lookup through __index would give 'meta 1' here, which tests true.
	EXPECT_FALSE(Get(proxy, 1));
	EXPECT_EQ(LuaObjValue(Get(proxy, "x"), ""), "meta x");
	// The raw store bypasses __newindex, so the value lands in the proxy itself, where the raw
	// read finds it.
	Set(proxy, 1, MakeLuaObj(L, "raw"));
	EXPECT_EQ(LuaObjValue(Get(proxy, 1), ""), "raw");
	Set(proxy, "y", MakeLuaObj(L, "through"));
	EXPECT_EQ(LuaObjValue(Get(Get(L, "seen"), "y"), ""), "through");
	EXPECT_EQ(LuaObjValue(Get(proxy, "y"), ""), "meta y") << "__newindex stored nothing in the proxy";

	const LuaObject table = CreateTable(L);
	const LuaObject meta = CreateTable(L);
	Set(meta, "__index", Get(L, "string"));
	SetMetatable(table, meta);
	EXPECT_TRUE(Get(table, "format")) << "lookups fall through to the metatable's __index";
	EXPECT_EQ(lua_gettop(L), top);
}
