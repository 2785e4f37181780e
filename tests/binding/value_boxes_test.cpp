// Values larger than a box's inline storage (the matrices and MinMax) live in their box, right after the
// header, and a box finds its class's metatable through a per-state cache; over the module instance.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "foundation/math/mat44.h"
#include "foundation/math/minmax.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;
using qv::bind::OwnershipPolicy;
using qv::bind::Owning;

struct ValueBoxes : ::testing::Test {
	qv_test::LuaState lua;
	lua_State *L = lua.L;
	void SetUp() override { lua.open("qv", luaopen_quorvel); }

	// The box header's fields, read at their offsets.
	const unsigned char *bytes(int idx) { return static_cast<const unsigned char *>(lua_touserdata(L, idx)); }
	uint64_t head(int idx) {
		uint64_t word;
		std::memcpy(&word, bytes(idx), sizeof(word));
		return word;
	}
	const void *object(int idx) {
		const void *p;
		std::memcpy(&p, bytes(idx) + 8, sizeof(p));
		return p;
	}
	const void *deleter(int idx) {
		const void *p;
		std::memcpy(&p, bytes(idx) + 32, sizeof(p));
		return p;
	}
	bool has_gc(int idx) {
		if (!lua_getmetatable(L, idx))
			return false;
		const bool found = lua_getfield(L, -1, "__gc") != LUA_TNIL;
		lua_pop(L, 2);
		return found;
	}
};

TEST_F(ValueBoxes, AMat4BoxHasTheHeaderLayoutWithItsValueRightAfterIt) {
	qv::Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
	gen_from_c_Mat4(L, &m, Copy);
	EXPECT_EQ(lua_rawlen(L, -1), 40u + sizeof(qv::Mat4));
	EXPECT_EQ(head(-1), uint64_t(0x6BC8B6ACu) << 32 | 0x514F4221u);
	EXPECT_EQ(object(-1), bytes(-1) + 40);
	EXPECT_EQ(deleter(-1), nullptr);
	EXPECT_FALSE(has_gc(-1));
	lua_setglobal(L, "m");
	m.m[0][0] = 100; // the box holds its own copy
	EXPECT_EQ(lua.run("return m == qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)"), "true");
}

// Each larger value class through its conversion from engine, with every policy.
template <class T> void expect_policies(ValueBoxes &t, int (*from_c)(lua_State *, void *, OwnershipPolicy), T value) {
	lua_State *L = t.L;
	const T expected = value;
	for (OwnershipPolicy policy : {Copy, Owning}) {
		// Owning hands over an object of its own, which the push copies and frees at once (ASan tells a leak
		// or a second free).
		T *given = policy == Owning ? new T(value) : &value;
		from_c(L, given, policy);
		EXPECT_EQ(lua_rawlen(L, -1), 40u + sizeof(T)) << policy;
		EXPECT_EQ(t.object(-1), t.bytes(-1) + 40) << policy;
		EXPECT_EQ(t.deleter(-1), nullptr) << policy;
		EXPECT_FALSE(t.has_gc(-1)) << policy;
		EXPECT_EQ(std::memcmp(t.object(-1), &expected, sizeof(T)), 0) << policy;
	}
	from_c(L, &value, NonOwning);
	EXPECT_EQ(lua_rawlen(L, -1), 40u);
	EXPECT_EQ(t.object(-1), &value);
	EXPECT_EQ(t.deleter(-1), nullptr);
	lua_settop(L, 0);
	lua_gc(L, LUA_GCCOLLECT);
}

TEST_F(ValueBoxes, CopyAndOwningPushesHoldTheValueInTheBoxAndNonOwningOnesReferToIt) {
	expect_policies(*this, gen_from_c_Mat3, qv::Mat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
	expect_policies(*this, gen_from_c_Mat4, qv::Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
	expect_policies(*this, gen_from_c_Mat44, qv::Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
	expect_policies(*this, gen_from_c_MinMax, qv::MinMax(qv::Vec3(1, 2, 3), qv::Vec3(4, 5, 6)));
}

TEST_F(ValueBoxes, ANonOwningBoxWritesTheEngineValue) {
	qv::Mat4 m = qv::Mat4::Identity;
	gen_from_c_Mat4(L, &m, NonOwning);
	lua_setglobal(L, "m");
	EXPECT_EQ(lua.run("qv.SetRow(m, 1, qv.Vec4(5, 6, 7, 8))"), "");
	EXPECT_EQ(m.m[1][0], 5.f);
	EXPECT_EQ(m.m[1][3], 8.f);
}

TEST_F(ValueBoxes, AMemberBoxReadsAndWritesItsOwnersValueAndKeepsTheOwnerAlive) {
	EXPECT_EQ(lua.run("local b = qv.MinMax(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6)) "
	                  "mn = b.mn mn.x = 7 "
	                  "owner = setmetatable({b}, {__mode = 'v'}) "
	                  "return b.mn.x"),
	          "7.0");
	lua_gc(L, LUA_GCCOLLECT);
	lua_gc(L, LUA_GCCOLLECT);
	EXPECT_EQ(lua.run("return owner[1] ~= nil, mn.x, mn.y, owner[1].mn.x"), "true, 7.0, 2.0, 7.0");
	lua.run("mn = nil");
	lua_gc(L, LUA_GCCOLLECT);
	EXPECT_EQ(lua.run("return owner[1]"), "nil");
}

TEST_F(ValueBoxes, ListElementsAreCopiesInTheirBox) {
	EXPECT_EQ(lua.run("local l = qv.Mat4List({qv.Mat4.Identity}) local e = l[1] "
	                  "qv.SetRow(e, 0, qv.Vec4(9, 9, 9, 9)) "
	                  "return l:at(0) == qv.Mat4.Identity, getmetatable(e).__gc, getmetatable(l).__gc ~= nil"),
	          "true, nil, true");
}

TEST_F(ValueBoxes, ABoxGetsTheMetatableRegisteredUnderItsNameWhicheverInstanceMadeIt) {
	qv::Vec3 v(1, 2, 3);
	qv::Mat4 m;
	qv_lua_from_c_Vec3(L, &v, Copy); // the embedded instance, in a state only the module instance set up
	qv_lua_from_c_Mat4(L, &m, Copy);
	gen_from_c_Vec3(L, &v, Copy);
	for (int idx : {-3, -1}) {
		ASSERT_TRUE(lua_getmetatable(L, idx));
		luaL_getmetatable(L, "Vec3");
		EXPECT_TRUE(lua_rawequal(L, -1, -2)) << idx;
		lua_pop(L, 2);
	}
	ASSERT_TRUE(lua_getmetatable(L, -2));
	luaL_getmetatable(L, "Mat4");
	EXPECT_TRUE(lua_rawequal(L, -1, -2));
	lua_settop(L, 0);
}

TEST_F(ValueBoxes, ABoxMadeBeforeItsClassIsRegisteredHasNoMetatableAndLaterBoxesHaveIt) {
	qv_test::LuaState bare;
	qv::Vec3 v(1, 2, 3);
	gen_from_c_Vec3(bare.L, &v, Copy);
	EXPECT_FALSE(lua_getmetatable(bare.L, -1));
	lua_setglobal(bare.L, "early");
	bare.open("qv", luaopen_quorvel);
	gen_from_c_Vec3(bare.L, &v, Copy);
	ASSERT_TRUE(lua_getmetatable(bare.L, -1));
	luaL_getmetatable(bare.L, "Vec3");
	EXPECT_TRUE(lua_rawequal(bare.L, -1, -2));
	// A result of the box's own class takes the registered metatable also when that box has none.
	EXPECT_EQ(bare.run("local sum = getmetatable(qv.Vec3()).__add(early, early) "
	                   "return getmetatable(early), getmetatable(sum) == getmetatable(qv.Vec3()), sum.x"),
	          "nil, true, 2.0");
}

} // namespace
