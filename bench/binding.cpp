// Lua calling the generated wrappers against hand-written Lua C functions doing the same work on a userdata of
// the same size, in the same run: Vec3 addition (it allocates a box per operation, so every pass counts), a
// method call and a member read through a hand-written C __index that looks the key up by name, and frames
// of temporary vectors with and without many live boxes. The hand-written boxes have no finalizer, like the
// engine's value classes.
#include "bench/paired.h"
#include "binding/bind_Lua.h"
#include "foundation/log.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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
	auto *box = static_cast<HandBox *>(lua_touserdata(L, idx));
	if (!box || lua_rawlen(L, idx) < sizeof(HandBox))
		return nullptr;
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

int hand_mul(lua_State *L) {
	const HandVec3 *a = hand_check(L, 1);
	if (!a || !lua_isnumber(L, 2))
		return luaL_error(L, "HandVec3 and number expected");
	const float k = float(lua_tonumber(L, 2));
	HandVec3 *r = hand_push(L);
	*r = {a->x * k, a->y * k, a->z * k};
	return 1;
}

int hand_set(lua_State *L) {
	HandVec3 *v = hand_check(L, 1);
	if (!v || lua_gettop(L) != 4 || !lua_isnumber(L, 2) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4))
		return luaL_error(L, "Set expects a HandVec3 and three numbers");
	*v = {float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4))};
	return 0;
}

int hand_constant(lua_State *L, HandVec3 value) {
	*hand_push(L) = value;
	return 1;
}

int hand_member(lua_State *L, float HandVec3::*member) {
	const HandVec3 *v = hand_check(L, 1);
	if (!v)
		return luaL_error(L, "HandVec3 expected");
	lua_pushnumber(L, v->*member);
	return 1;
}

// The names Vec3's boxes answer (three members, eight constants, one method), looked up as a hand-written
// binding would: by length, then by bytes.
int hand_index(lua_State *L) {
	size_t n = 0;
	const char *key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &n) : nullptr;
	if (!key)
		return 0;
	const auto is = [&](const char *name) { return std::memcmp(key, name, n) == 0; };
	switch (n) {
	case 1:
		if (key[0] == 'x')
			return hand_member(L, &HandVec3::x);
		if (key[0] == 'y')
			return hand_member(L, &HandVec3::y);
		if (key[0] == 'z')
			return hand_member(L, &HandVec3::z);
		break;
	case 2:
		if (is("Up"))
			return hand_constant(L, {0, 1, 0});
		break;
	case 3:
		if (is("Set")) {
			lua_pushcfunction(L, hand_set);
			return 1;
		}
		if (is("One"))
			return hand_constant(L, {1, 1, 1});
		break;
	case 4:
		if (is("Zero"))
			return hand_constant(L, {0, 0, 0});
		if (is("Left"))
			return hand_constant(L, {-1, 0, 0});
		if (is("Down"))
			return hand_constant(L, {0, -1, 0});
		if (is("Back"))
			return hand_constant(L, {0, 0, -1});
		break;
	case 5:
		if (is("Right"))
			return hand_constant(L, {1, 0, 0});
		if (is("Front"))
			return hand_constant(L, {0, 0, 1});
		break;
	}
	return 0;
}

// Lua's allocator, counting the bytes it holds and their peak.
struct Heap {
	size_t bytes = 0, peak = 0;
};

void *counted_allocate(void *ud, void *p, size_t old_size, size_t new_size) {
	auto *heap = static_cast<Heap *>(ud);
	const size_t held = p ? old_size : 0;
	if (new_size == 0) {
		std::free(p);
		heap->bytes -= held;
		return nullptr;
	}
	void *q = std::realloc(p, new_size);
	if (!q)
		return nullptr;
	heap->bytes += new_size - held;
	heap->peak = std::max(heap->peak, heap->bytes);
	return q;
}

lua_State *new_state(Heap *heap) {
	lua_State *L = heap ? lua_newstate(counted_allocate, heap) : luaL_newstate();
	luaL_openlibs(L);
	return L;
}

lua_State *engine_state(Heap *heap = nullptr) {
	lua_State *L = new_state(heap);
	luaL_requiref(L, "qv", luaopen_quorvel, 1);
	lua_pop(L, 1);
	return L;
}

lua_State *hand_state(Heap *heap = nullptr) {
	lua_State *L = new_state(heap);
	luaL_newmetatable(L, "HandVec3");
	lua_pushcfunction(L, hand_add);
	lua_setfield(L, -2, "__add");
	lua_pushcfunction(L, hand_mul);
	lua_setfield(L, -2, "__mul");
	lua_pushcfunction(L, hand_index);
	lua_setfield(L, -2, "__index");
	lua_pop(L, 1);
	lua_register(L, "HandVec3", hand_new);
	lua_newtable(L);
	lua_pushcfunction(L, hand_new);
	lua_setfield(L, -2, "Vec3");
	lua_setglobal(L, "hand");
	return L;
}

void fail(lua_State *L) {
	std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
	std::abort();
}

// Runs chunk once and keeps the function it returns; each call of the result calls that function.
std::function<void()> pass(lua_State *L, const char *chunk) {
	if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
		fail(L);
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return [L, ref] {
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
		if (lua_pcall(L, 0, 0, 0) != LUA_OK)
			fail(L);
	};
}

// The same chunk for both states: `V` is qv.Vec3 or the hand-written constructor.
std::string with(const char *module, const char *chunk) { return std::string("local V = ") + module + ".Vec3 " + chunk; }

struct FrameFigures {
	double median_ms, worst_ms, peak_mb;
};

// 1,000 frames of 10,000 temporary vectors (p + v * dt, nothing kept) with `live` boxes kept alive.
FrameFigures frames(bool engine, int live) {
	Heap heap;
	lua_State *L = engine ? engine_state(&heap) : hand_state(&heap);
	const char *module = engine ? "qv" : "hand";
	const std::string setup = with(module, "live = {} for i = 1, ... do live[i] = V(i, 0, 0) end");
	if (luaL_loadstring(L, setup.c_str()) != LUA_OK)
		fail(L);
	lua_pushinteger(L, live);
	if (lua_pcall(L, 1, 0, 0) != LUA_OK)
		fail(L);
	const std::function<void()> frame = pass(
	    L, with(module, "local p, v, dt = V(1, 2, 3), V(4, 5, 6), 0.016 "
	                    "return function() for i = 1, 5000 do local q = p + v * dt end end")
	           .c_str());
	lua_gc(L, LUA_GCCOLLECT);
	heap.peak = heap.bytes;
	std::vector<double> times;
	for (int i = 0; i < 1000; ++i)
		times.push_back(qv_bench::TimeNs(frame) / 1e6);
	lua_close(L);
	std::sort(times.begin(), times.end());
	return {times[times.size() / 2], times.back(), double(heap.peak) / (1 << 20)};
}

void frame_benchmark() {
	std::printf("\nframes: 10,000 temporary vectors each, 1,000 frames\n");
	std::printf("%-10s %8s %12s %12s %14s\n", "", "live", "median ms", "worst ms", "peak heap MB");
	for (int live : {0, 100000}) {
		const FrameFigures engine = frames(true, live), hand = frames(false, live);
		std::printf("%-10s %8d %12.3f %12.3f %14.2f\n", "engine", live, engine.median_ms, engine.worst_ms, engine.peak_mb);
		std::printf("%-10s %8d %12.3f %12.3f %14.2f\n", "baseline", live, hand.median_ms, hand.worst_ms, hand.peak_mb);
		std::printf("%-10s %8s %12.3f %12.3f\n", "ratio", "", engine.median_ms / hand.median_ms,
		            engine.worst_ms / hand.worst_ms);
	}
}

// Whether the frames run: always, unless a --benchmark_filter leaves them out.
bool frames_asked(int argc, char **argv) {
	const char *flag = "--benchmark_filter=";
	for (int i = 1; i < argc; ++i)
		if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
			return std::strstr(argv[i], "frames") != nullptr;
	return true;
}

} // namespace

int main(int argc, char **argv) {
	qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr); // the module's banner
	const bool with_frames = frames_asked(argc, argv);
	lua_State *engine = engine_state(), *hand = hand_state();
	const auto engine_pass = [&](const char *chunk) { return pass(engine, with("qv", chunk).c_str()); };
	const auto hand_pass = [&](const char *chunk) { return pass(hand, with("hand", chunk).c_str()); };
	const char *addition = "local a, b = V(1, 2, 3), V(4, 5, 6) return function() for i = 1, 10000 do local c = a + b end end";
	qv_bench::AddAllocatingPair("Vec3 addition", 1.1, 100, engine_pass(addition), hand_pass(addition));
	const char *set = "local v = V(0, 0, 0) return function() for i = 1, 10000 do v:Set(i, 2, 3) end end";
	qv_bench::AddPair("Vec3 method Set", 1.2, engine_pass(set), hand_pass(set));
	const char *member = "local v = V(1, 2, 3) return function() local s = 0 for i = 1, 10000 do s = s + v.x end end";
	qv_bench::AddPair("Vec3 member x", 1.3, engine_pass(member), hand_pass(member));
	const int status = qv_bench::RunPairs(argc, argv);
	lua_close(engine);
	lua_close(hand);
	if (with_frames)
		frame_benchmark();
	return status;
}
