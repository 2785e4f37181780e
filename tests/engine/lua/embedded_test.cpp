/*
 * Checks the embedded entry points of the script interface, alone and beside the module entry
 * luaopen_quorvel. Binding puts the interface table under a global, while creating leaves it on
 * the stack. Both entries must give tables of the same shape and can serve one state together:
 * they share metatables, so each converts the other's boxes, but each has its own class tables and
 * type registries.
 */
#include "luavm_fixture.h"

#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/lua/lua_vm.h"
#include "foundation/math/vector.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

using namespace qv;
using qv_test::LuaVMTest;

namespace {

using EmbeddedTest = LuaVMTest;

// Every key of the table on top of the stack with the Lua type of its value.
std::map<std::string, int> shape(lua_State *L) {
	// lua_next pops a key and pushes the next key with its value, so only the value is popped in
	// the loop. Keys must be strings: lua_tostring would change a number key in place and upset
	// the traversal. The last call pops the key, leaving the table on top.
	std::map<std::string, int> keys;
	lua_pushnil(L);
	while (lua_next(L, -2)) {
		keys[lua_tostring(L, -2)] = lua_type(L, -1);
		lua_pop(L, 1);
	}
	return keys;
}

uint32_t tag_of(const char *name) {
	// The CRC-32 of the name without its terminating zero is the key for the type lookup by tag.
	return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(name), uInt(std::strlen(name))));
}

} // namespace

TEST_F(EmbeddedTest, BindInstallsTheInterfaceUnderAGlobal) {
	// A value already on the stack shows that binding leaves the stack height as it was.
	lua_pushinteger(L, 5);
	const int top = lua_gettop(L);
	EXPECT_EQ(qv_lua_bind_quorvel(L, "qv"), 1);
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_TRUE(lines.empty()) << "the embedded entry logs nothing";

	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(L, "local v = qv.Vec3(1, 2, 3) return v.x, v.y, v.z, qv.Vec3.One.y", "vec", nullptr, &results));
	ASSERT_EQ(results.size(), 4u);
	EXPECT_EQ(LuaObjValue(results[0], 0.f), 1.f);
	EXPECT_EQ(LuaObjValue(results[1], 0.f), 2.f);
	EXPECT_EQ(LuaObjValue(results[2], 0.f), 3.f);
	EXPECT_EQ(LuaObjValue(results[3], 0.f), 1.f);
	ASSERT_TRUE(Execute(L, "return qv.Vec3(1, 2, 3)", "box", nullptr, &results));
	results[0].Push();
	EXPECT_TRUE(qv_lua_check_Vec3(L, -1));
	lua_pop(L, 1);
	EXPECT_TRUE(warnings().empty());
}

TEST_F(EmbeddedTest, CreateBuildsTheModuleEntrysTableAndOwnRegistries) {
	// The module is opened in a state of its own, and its shape is copied into a map before that
	// state closes.
	lua_State *M = luaL_newstate();
	luaL_openlibs(M);
	luaopen_quorvel(M);
	const std::map<std::string, int> module = shape(M);
	lua_close(M);

	const int top = lua_gettop(L);
	EXPECT_EQ(qv_lua_create_quorvel(L), 1);
	ASSERT_EQ(lua_gettop(L), top + 1);
	ASSERT_TRUE(lua_istable(L, -1));
	const std::map<std::string, int> embedded = shape(L);
	lua_pop(L, 1);
	EXPECT_FALSE(embedded.empty());
	EXPECT_EQ(embedded, module);

	// Each instance fills its own registries with its own conversions.
	const bind::TypeInfo *own = qv_lua_get_bound_type_info(tag_of("Vec3"));
	// Neither lookup takes a state, and the module's entry is still found after its state was
	// closed.
	const bind::TypeInfo *other = gen_get_bound_type_info(tag_of("Vec3"));
	ASSERT_NE(own, nullptr);
	ASSERT_NE(other, nullptr);
	EXPECT_NE(own, other);
	EXPECT_EQ(own->check, &qv_lua_check_Vec3);
	EXPECT_EQ(other->check, &gen_check_Vec3);
	ASSERT_NE(qv_lua_get_c_type_info("qv::Vec3"), nullptr);
	EXPECT_EQ(qv_lua_get_c_type_info("qv::Vec3")->check, &qv_lua_check_Vec3);
	EXPECT_EQ(own->type_tag, other->type_tag);
}

TEST_F(EmbeddedTest, ModuleAndEmbeddedInstancesShareOneState) {
	luaL_requiref(L, "quorvel", luaopen_quorvel, 1);
	lua_pop(L, 1);
	// Drops what opening the module logged, so that the check below concerns the embedded entry
	// alone.
	lines.clear();
	qv_lua_bind_quorvel(L, "qv");
	EXPECT_TRUE(lines.empty());

	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(L,
	                    "local a, b = quorvel.Vec3(1, 2, 3), qv.Vec3(10, 20, 30) "
	                    "local sum = a + b "
	                    "return getmetatable(a) == getmetatable(b), a, b, sum.x, qv.Vec3 ~= quorvel.Vec3",
	                    "both", nullptr, &results));
	ASSERT_EQ(results.size(), 5u);
	EXPECT_TRUE(LuaObjValue(results[0], false)) << "both instances use the one registered metatable";
	EXPECT_EQ(LuaObjValue(results[3], 0.f), 11.f);
	EXPECT_TRUE(LuaObjValue(results[4], false)) << "each instance builds its own class tables";
	// One box comes from each instance. Both converters must accept both boxes and return the same
	// object, not a copy.
	for (const LuaObject *box : {&results[1], &results[2]}) {
		box->Push();
		EXPECT_TRUE(gen_check_Vec3(L, -1));
		EXPECT_TRUE(qv_lua_check_Vec3(L, -1));
		Vec3 *from_module = nullptr, *from_embedded = nullptr;
		gen_to_c_Vec3(L, -1, &from_module);
		qv_lua_to_c_Vec3(L, -1, &from_embedded);
		EXPECT_NE(from_module, nullptr);
		EXPECT_EQ(from_module, from_embedded);
		lua_pop(L, 1);
	}
	EXPECT_EQ(lua_gettop(L), 0);
	EXPECT_TRUE(warnings().empty());
}

TEST_F(EmbeddedTest, BindingAgainGivesAFreshTableAndTheOldOneKeepsWorking) {
	qv_lua_bind_quorvel(L, "qv");
	// A second global keeps the first table reachable when "qv" is assigned again.
	ASSERT_TRUE(Execute(L, "old = qv", "keep"));
	qv_lua_bind_quorvel(L, "qv");
	std::vector<LuaObject> results;
	ASSERT_TRUE(Execute(L, "return old ~= qv, old.Vec3(4, 5, 6).y, qv.Vec3(7, 8, 9).z", "again", nullptr, &results));
	ASSERT_EQ(results.size(), 3u);
	EXPECT_TRUE(LuaObjValue(results[0], false));
	EXPECT_EQ(LuaObjValue(results[1], 0.f), 5.f);
	EXPECT_EQ(LuaObjValue(results[2], 0.f), 9.f);
	EXPECT_EQ(lua_gettop(L), 0);
}
