// Scalar, string, pointer and sequence conversions of the runtime, through the exported triples.
#include "bind_fixture.h"
#include "binding/bind_Lua.h"
#include "binding/fixture/fixture.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Moves values between Lua and C++ through the generated check, to_c and from_c functions and
// compares what arrives on either side. A test pushes a Lua expression with push, asks the check
// function whether the top value is accepted, converts it if so, and pops it again. Values going
// the other way are pushed by from_c and read back with the plain Lua API. Some tests also call
// functions of the fx module, which SetUp opens, to see the same rules and the error texts from a
// script.
struct Conversions : ::testing::Test {
	qv_test::LuaState lua;
	// Must stay below lua: members are initialised in declaration order, and this copies the
	// pointer lua already holds.
	lua_State *L = lua.L;
	void SetUp() override { lua.open("fx", luaopen_binding_fixture); }

	// Pushes the value of a Lua expression.
	void push(const char *expression) { luaL_dostring(L, (std::string("return ") + expression).c_str()); }
};

// An accepted integer keeps its low bits. 4294967297 is 2^32 + 1, so int gets 1; -2147483649 is
// one below the smallest int and wraps to 2147483647, with a low byte of 255 or -1; 200 as int8_t
// is 200 - 256 = -56. The float 5.0 and the string '5' are refused although Lua could turn both
// into 5.
TEST_F(Conversions, IntegersAcceptOnlyTheIntegerSubtypeAndWrap) {
	const struct {
		const char *value;
		bool accepted;
		int64_t as_int, as_uint8, as_int8;
	} cases[] = {
	    {"5", true, 5, 5, 5},     {"4294967297", true, 1, 1, 1}, {"-2147483649", true, 2147483647, 255, -1},
	    {"256", true, 256, 0, 0}, {"200", true, 200, 200, -56},  {"5.0", false, 0, 0, 0},
	    {"'5'", false, 0, 0, 0},  {"true", false, 0, 0, 0},
	};
	for (const auto &c : cases) {
		push(c.value);
		EXPECT_EQ(gen_check_int(L, -1), c.accepted) << c.value;
		EXPECT_EQ(gen_check_uint8_t(L, -1), c.accepted) << c.value;
		if (c.accepted) {
			int i = 0;
			uint8_t u8 = 0;
			int8_t i8 = 0;
			gen_to_c_int(L, -1, &i);
			gen_to_c_uint8_t(L, -1, &u8);
			gen_to_c_int8_t(L, -1, &i8);
			EXPECT_EQ(i, c.as_int) << c.value;
			EXPECT_EQ(u8, c.as_uint8) << c.value;
			EXPECT_EQ(i8, c.as_int8) << c.value;
		}
		lua_pop(L, 1);
	}
	// Lua integers are signed 64-bit, so a uint64_t with all bits set reads back as -1, while the
	// largest uint32_t below still fits and stays positive.
	uint64_t all = ~uint64_t(0);
	gen_from_c_uint64_t(L, &all, qv::bind::Copy);
	EXPECT_EQ(lua_tointeger(L, -1), -1);
	uint32_t big = 4294967295u;
	gen_from_c_unsigned_int(L, &big, qv::bind::Copy);
	EXPECT_EQ(lua_tointeger(L, -1), 4294967295);
	char16_t unit = 0xFFFF;
	gen_from_c_char16_t(L, &unit, qv::bind::Copy);
	EXPECT_TRUE(lua_isinteger(L, -1));
	EXPECT_EQ(lua_tointeger(L, -1), 65535);
	lua_settop(L, 0);
}

TEST_F(Conversions, BooleansRefuseNilAndNumbers) {
	for (const char *v : {"nil", "0", "1", "'true'"}) {
		push(v);
		EXPECT_FALSE(gen_check_bool(L, -1)) << v;
		lua_pop(L, 1);
	}
	for (const char *v : {"true", "false"}) {
		push(v);
		EXPECT_TRUE(gen_check_bool(L, -1)) << v;
		// Starts as the opposite of the expected value, so a conversion that writes nothing fails
		// the test.
		bool out = v[0] != 't';
		gen_to_c_bool(L, -1, &out);
		EXPECT_EQ(out, v[0] == 't');
		lua_pop(L, 1);
	}
}

TEST_F(Conversions, FloatsTakeNumbersAndNumericStrings) {
	const struct {
		const char *value;
		bool accepted;
		float as_float;
	} cases[] = {{"'0.5'", true, 0.5f}, {"3", true, 3.f}, {"'10'", true, 10.f}, {"'x'", false, 0}, {"nil", false, 0}};
	for (const auto &c : cases) {
		push(c.value);
		EXPECT_EQ(gen_check_float(L, -1), c.accepted) << c.value;
		EXPECT_EQ(gen_check_double(L, -1), c.accepted) << c.value;
		if (c.accepted) {
			float f = 0;
			gen_to_c_float(L, -1, &f);
			EXPECT_EQ(f, c.as_float);
		}
		lua_pop(L, 1);
	}
	// A float is widened, not rounded again to the nearest decimal: 0.1f becomes about
	// 0.10000000149, which differs from the double 0.1.
	float tenth = 0.1f;
	gen_from_c_float(L, &tenth, qv::bind::Copy);
	EXPECT_EQ(lua_tonumber(L, -1), double(0.1f));
	EXPECT_NE(lua_tonumber(L, -1), 0.1);
	lua_settop(L, 0);
}

// A number passes as const char * but not as std::string. Either form reads up to the first NUL,
// so the five bytes of ab\0cd arrive as ab.
TEST_F(Conversions, StringFormsDifferOnNumbersAndBothStopAtNul) {
	push("42");
	EXPECT_TRUE(gen_check_const_char_ptr(L, -1));
	EXPECT_FALSE(gen_check_string(L, -1));
	qv::bind::storage_const_char_ptr storage;
	const char *text = nullptr;
	gen_to_c_const_char_ptr(L, -1, &text, storage);
	EXPECT_STREQ(text, "42");
	lua_pop(L, 1);

	lua_pushlstring(L, "ab\0cd", 5);
	EXPECT_TRUE(gen_check_string(L, -1));
	// The old content shows that the conversion replaces the string and does not append to it.
	std::string s = "previous";
	gen_to_c_string(L, -1, &s);
	EXPECT_EQ(s, "ab");
	gen_to_c_const_char_ptr(L, -1, &text, storage);
	EXPECT_EQ(std::string(text), "ab");
	lua_pop(L, 1);

	// The explicit length keeps the NUL inside the std::string; its size is 4, yet two characters
	// reach Lua.
	const std::string with_nul("xy\0z", 4);
	gen_from_c_string(L, const_cast<std::string *>(&with_nul), qv::bind::Copy);
	size_t length = 0;
	lua_tolstring(L, -1, &length);
	EXPECT_EQ(length, 2u);
	const char *null_text = nullptr;
	gen_from_c_const_char_ptr(L, &null_text, qv::bind::Copy);
	EXPECT_TRUE(lua_isnil(L, -1));
	lua_settop(L, 0);
	EXPECT_EQ(lua.run("return fx.Length(12345), fx.Echo('ab\\0cd')"), "5, ab");
	EXPECT_EQ(lua.run("return fx.Echo(1)"), "error: incorrect type for argument 1 to function Echo, expected string s");
}

TEST_F(Conversions, PointersTravelAsIntegerAddresses) {
	int target = 0;
	lua_pushinteger(L, lua_Integer(reinterpret_cast<intptr_t>(&target)));
	EXPECT_TRUE(gen_check_VoidPointer(L, -1));
	void *p = nullptr;
	gen_to_c_VoidPointer(L, -1, &p);
	EXPECT_EQ(p, &target);
	lua_pushstring(L, "x");
	EXPECT_FALSE(gen_check_VoidPointer(L, -1));
	p = &target;
	gen_to_c_VoidPointer(L, -1, &p); // neither integer nor userdata: left alone
	EXPECT_EQ(p, &target);
	// A null pointer goes out as the integer 0, unlike a null const char *, which becomes nil.
	void *null = nullptr;
	gen_from_c_VoidPointer(L, &null, qv::bind::Owning);
	EXPECT_TRUE(lua_isinteger(L, -1));
	EXPECT_EQ(lua_tointeger(L, -1), 0);
	lua_settop(L, 0);
	EXPECT_EQ(lua.run("return fx.Address(1234)"), "1234");
	EXPECT_EQ(lua.run("return fx.Address(1.5)"),
	          "error: incorrect type for argument 1 to function Address, expected VoidPointer p");
}

// The check looks at all the values of the table, whatever their keys, while the conversion reads
// positions from 1 up to the length. So x = true makes {1, 2, x = true} fail, but the 3 at key 10
// in {1, 2, [10] = 3} passes the check and is then left out.
TEST_F(Conversions, SequencesCheckEveryValueAndConvertRawPositions) {
	const struct {
		const char *table;
		bool accepted;
		std::vector<int> converted;
	} cases[] = {
	    {"{}", true, {}},
	    {"{1, 2, 3}", true, {1, 2, 3}},
	    {"{1, 2.5}", false, {}},
	    {"{1, 2, x = true}", false, {}},
	    {"{1, 2, [10] = 3}", true, {1, 2}},
	    {"{x = 3}", true, {}},
	    {"'123'", false, {}},
	};
	for (const auto &c : cases) {
		push(c.table);
		const int top = lua_gettop(L);
		EXPECT_EQ(fx_check_LuaTableOfint(L, -1), c.accepted) << c.table;
		EXPECT_EQ(lua_gettop(L), top);
		if (c.accepted) {
			// Longer than any expected result and filled with 9, so leftovers show if the
			// conversion does not reset the vector.
			std::vector<int> out{9, 9, 9, 9, 9};
			fx_to_c_LuaTableOfint(L, -1, &out);
			EXPECT_EQ(out, c.converted) << c.table;
			EXPECT_EQ(lua_gettop(L), top);
		}
		lua_pop(L, 1);
	}
}

// A nil inside the sequence becomes a zero int or a Pair whose a is 0. Lua may give either 1 or 3
// as the length of {1, nil, 3}; the expected sizes rest on it being 3.
TEST_F(Conversions, SequenceHolesNeverFault) {
	push("{1, nil, 3}");
	ASSERT_TRUE(fx_check_LuaTableOfint(L, -1));
	std::vector<int> ints;
	fx_to_c_LuaTableOfint(L, -1, &ints);
	EXPECT_EQ(ints, (std::vector<int>{1, 0, 3}));
	push("{fx.Pair(1, 2), nil, fx.Pair(3, 4)}");
	ASSERT_TRUE(fx_check_LuaTableOfPair(L, -1));
	std::vector<fx::Pair> pairs;
	fx_to_c_LuaTableOfPair(L, -1, &pairs);
	ASSERT_EQ(pairs.size(), 3u);
	EXPECT_EQ(pairs[1].a, 0.f);
	EXPECT_EQ(pairs[2].b, 4.f);
	lua_settop(L, 0);
}

// A conversion that left one value per element on the stack would raise it by 10000 slots here.
// The sum is 10000 * 10001 / 2 = 50005000.
TEST_F(Conversions, LongSequencesKeepTheStackHeight) {
	EXPECT_EQ(lua.run("local t = {} for i = 1, 10000 do t[i] = i end return fx.Sum(t), fx.Count(fx.intList(t))"),
	          "50005000, 10000");
	lua.run("big = {} for i = 1, 10000 do big[i] = i end");
	lua_getglobal(L, "big");
	const int top = lua_gettop(L);
	std::vector<int> out;
	fx_to_c_LuaTableOfint(L, -1, &out);
	EXPECT_EQ(out.size(), 10000u);
	EXPECT_EQ(lua_gettop(L), top);
	lua_settop(L, 0);
}

TEST_F(Conversions, VectorsComeBackAsTablesOfIndependentCopies) {
	std::vector<fx::Pair> pairs{{1, 2}, {3, 4}, {5, 6}};
	// Even under NonOwning the elements are copied: the script's write to t[2], which is pairs[1]
	// in C++, leaves the vector at 3.
	fx_from_c_LuaTableOfPair(L, &pairs, qv::bind::NonOwning);
	lua_setglobal(L, "t");
	EXPECT_EQ(lua.run("return #t, t[1].a, t[3].b, t[0], t.n"), "3, 1.0, 6.0, nil, nil");
	EXPECT_EQ(lua.run("t[2].a = 30 return t[2].a"), "30.0");
	EXPECT_EQ(pairs[1].a, 3.f);
	EXPECT_EQ(lua.run("return rawequal(t[1], t[2])"), "false");
}

} // namespace
