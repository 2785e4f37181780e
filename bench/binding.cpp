// Lua calling Vec3 addition and a Vec3 method through the generated wrappers, against hand-written minimal
// Lua C functions doing the same work on a userdata of the same size, in the same run.
#include "bench/paired.h"
#include "binding/bind_Lua.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double Target = 1.3;

struct HandVec3 {
	float x, y, z;
};

// The hand-written type: a box of the same 40 bytes, told apart by its first word, with a metatable set by
// name like the generated code does.
constexpr uint32_t hand_marker = 0x48414E44;
struct HandBox {
	uint32_t marker, pad;
	HandVec3 *object;
	unsigned char storage[16];
	void (*deleter)(void *);
};

HandVec3 *hand_check(lua_State *L, int idx) {
	if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) < sizeof(HandBox))
		return nullptr;
	auto *box = static_cast<HandBox *>(lua_touserdata(L, idx));
	return box->marker == hand_marker ? box->object : nullptr;
}

HandVec3 *hand_push(lua_State *L) {
	auto *box = static_cast<HandBox *>(lua_newuserdatauv(L, sizeof(HandBox), 1));
	box->marker = hand_marker;
	box->object = reinterpret_cast<HandVec3 *>(box->storage);
	box->deleter = nullptr;
	luaL_setmetatable(L, "HandVec3");
	return box->object;
}

int hand_new(lua_State *L) {
	HandVec3 *v = hand_push(L);
	*v = {float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2)), float(luaL_checknumber(L, 3))};
	return 1;
}

int hand_add(lua_State *L) {
	const HandVec3 *a = hand_check(L, 1), *b = hand_check(L, 2);
	if (!a || !b)
		return luaL_error(L, "HandVec3 expected");
	HandVec3 *r = hand_push(L);
	*r = {a->x + b->x, a->y + b->y, a->z + b->z};
	return 1;
}

int hand_set(lua_State *L) {
	HandVec3 *v = hand_check(L, 1);
	if (!v || lua_gettop(L) != 4 || !lua_isnumber(L, 2) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4))
		return luaL_error(L, "Set expects a HandVec3 and three numbers");
	*v = {float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4))};
	return 0;
}

lua_State *engine_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luaL_requiref(L, "qv", luaopen_quorvel, 1);
	lua_pop(L, 1);
	return L;
}

lua_State *hand_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luaL_newmetatable(L, "HandVec3");
	lua_pushcfunction(L, hand_add);
	lua_setfield(L, -2, "__add");
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, hand_set);
	lua_setfield(L, -2, "Set");
	lua_setfield(L, -2, "__index");
	lua_pop(L, 1);
	lua_register(L, "HandVec3", hand_new);
	return L;
}

// Compiles chunk once; each pass calls it in protected mode.
std::function<void()> pass(lua_State *L, const char *chunk) {
	if (luaL_loadstring(L, chunk) != LUA_OK) {
		std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
		std::abort();
	}
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return [L, ref] {
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
		if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
			std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
			std::abort();
		}
	};
}

} // namespace

int main(int argc, char **argv) {
	lua_State *engine = engine_state(), *hand = hand_state();
	qv_bench::AddPair("Vec3 addition", Target,
	                  pass(engine, "local a, b = qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6) "
	                               "for i = 1, 10000 do local c = a + b end"),
	                  pass(hand, "local a, b = HandVec3(1, 2, 3), HandVec3(4, 5, 6) "
	                             "for i = 1, 10000 do local c = a + b end"));
	qv_bench::AddPair("Vec3 method Set", Target,
	                  pass(engine, "local v = qv.Vec3(0, 0, 0) for i = 1, 10000 do v:Set(i, 2, 3) end"),
	                  pass(hand, "local v = HandVec3(0, 0, 0) for i = 1, 10000 do v:Set(i, 2, 3) end"));
	const int status = qv_bench::RunPairs(argc, argv);
	lua_close(engine);
	lua_close(hand);
	return status;
}
