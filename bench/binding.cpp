// Lua calling the generated wrappers against hand-written Lua C functions doing the same work, in the same run:
// Vec3 addition (it allocates a box per operation, so every pass counts), a method call and a member read
// through a hand-written C __index that looks the key up by name, and frames of temporary vectors and matrices
// with and without many live boxes.
//
// Two hand-written boxes stand beside the engine's: the lean one, the anchor, holds the value and a marker and
// nothing else (no user value, its metatable an upvalue of the functions that make boxes); the engine-format
// one has the engine box's 40 bytes, one user value and its metatable set by name. Neither has a finalizer,
// like the engine's value classes.
#include "bench/paired.h"
#include "binding/bind_Lua.h"
#include "foundation/log.h"
#include "foundation/math/mat4.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct HandVec3 {
	float x, y, z;
};

// The engine-format box: told apart by its first word.
struct FormatBox {
	static constexpr const char *vec3 = "HandVec3";
	static constexpr uint32_t marker = 0x48414E44;
	uint32_t head, pad;
	void *object;
	unsigned char storage[16];
	void (*deleter)(void *);

	template <class T> static T *check(lua_State *L, int idx, const char *) {
		auto *box = static_cast<FormatBox *>(lua_touserdata(L, idx));
		if (!box || lua_rawlen(L, idx) < sizeof(FormatBox))
			return nullptr;
		return box->head == marker ? static_cast<T *>(box->object) : nullptr;
	}
	template <class T> static T *push(lua_State *L, const char *name) {
		auto *box = static_cast<FormatBox *>(lua_newuserdatauv(L, sizeof(FormatBox), 1));
		box->head = marker;
		box->object = box->storage;
		box->deleter = nullptr;
		luaL_setmetatable(L, name);
		return static_cast<T *>(box->object);
	}
};

// The lean box: a marker and the value; the metatable is upvalue 1 of every function that makes one.
struct LeanBox {
	static constexpr const char *vec3 = "LeanVec3";
	static constexpr uint32_t marker = 0x4C45414E;
	template <class T> struct Layout {
		uint32_t head;
		T value;
	};

	template <class T> static T *check(lua_State *L, int idx, const char *) {
		auto *box = static_cast<Layout<T> *>(lua_touserdata(L, idx));
		if (!box || lua_rawlen(L, idx) != sizeof(Layout<T>))
			return nullptr;
		return box->head == marker ? &box->value : nullptr;
	}
	template <class T> static T *push(lua_State *L, const char *) {
		auto *box = static_cast<Layout<T> *>(lua_newuserdatauv(L, sizeof(Layout<T>), 0));
		box->head = marker;
		lua_pushvalue(L, lua_upvalueindex(1));
		lua_setmetatable(L, -2);
		return &box->value;
	}
};
static_assert(sizeof(LeanBox::Layout<HandVec3>) == 16);

template <class Box> HandVec3 *check_vec3(lua_State *L, int idx) {
	return Box::template check<HandVec3>(L, idx, Box::vec3);
}
template <class Box> HandVec3 *push_vec3(lua_State *L) { return Box::template push<HandVec3>(L, Box::vec3); }

template <class Box> int vec3_new(lua_State *L) {
	HandVec3 *v = push_vec3<Box>(L);
	*v = {float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2)), float(luaL_checknumber(L, 3))};
	return 1;
}

template <class Box> int vec3_add(lua_State *L) {
	const HandVec3 *a = check_vec3<Box>(L, 1), *b = check_vec3<Box>(L, 2);
	if (!a || !b)
		return luaL_error(L, "HandVec3 expected");
	HandVec3 *r = push_vec3<Box>(L);
	*r = {a->x + b->x, a->y + b->y, a->z + b->z};
	return 1;
}

template <class Box> int vec3_mul(lua_State *L) {
	const HandVec3 *a = check_vec3<Box>(L, 1);
	if (!a || !lua_isnumber(L, 2))
		return luaL_error(L, "HandVec3 and number expected");
	const float k = float(lua_tonumber(L, 2));
	HandVec3 *r = push_vec3<Box>(L);
	*r = {a->x * k, a->y * k, a->z * k};
	return 1;
}

template <class Box> int vec3_set(lua_State *L) {
	HandVec3 *v = check_vec3<Box>(L, 1);
	if (!v || lua_gettop(L) != 4 || !lua_isnumber(L, 2) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4))
		return luaL_error(L, "Set expects a HandVec3 and three numbers");
	*v = {float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4))};
	return 0;
}

template <class Box> int vec3_constant(lua_State *L, HandVec3 value) {
	*push_vec3<Box>(L) = value;
	return 1;
}

template <class Box> int vec3_member(lua_State *L, float HandVec3::*member) {
	const HandVec3 *v = check_vec3<Box>(L, 1);
	if (!v)
		return luaL_error(L, "HandVec3 expected");
	lua_pushnumber(L, v->*member);
	return 1;
}

// The names Vec3's boxes answer (three members, eight constants, one method), looked up as a hand-written
// binding would: by length, then by bytes.
template <class Box> int vec3_index(lua_State *L) {
	size_t n = 0;
	const char *key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &n) : nullptr;
	if (!key)
		return 0;
	const auto is = [&](const char *name) { return std::memcmp(key, name, n) == 0; };
	switch (n) {
	case 1:
		if (key[0] == 'x')
			return vec3_member<Box>(L, &HandVec3::x);
		if (key[0] == 'y')
			return vec3_member<Box>(L, &HandVec3::y);
		if (key[0] == 'z')
			return vec3_member<Box>(L, &HandVec3::z);
		break;
	case 2:
		if (is("Up"))
			return vec3_constant<Box>(L, {0, 1, 0});
		break;
	case 3:
		if (is("Set")) {
			lua_pushcfunction(L, vec3_set<Box>);
			return 1;
		}
		if (is("One"))
			return vec3_constant<Box>(L, {1, 1, 1});
		break;
	case 4:
		if (is("Zero"))
			return vec3_constant<Box>(L, {0, 0, 0});
		if (is("Left"))
			return vec3_constant<Box>(L, {-1, 0, 0});
		if (is("Down"))
			return vec3_constant<Box>(L, {0, -1, 0});
		if (is("Back"))
			return vec3_constant<Box>(L, {0, 0, -1});
		break;
	case 5:
		if (is("Right"))
			return vec3_constant<Box>(L, {1, 0, 0});
		if (is("Front"))
			return vec3_constant<Box>(L, {0, 0, 1});
		break;
	}
	return 0;
}

// The lean matrix: the engine's Mat4 and its arithmetic, in a lean box.
qv::Mat4 *check_mat4(lua_State *L, int idx) { return LeanBox::check<qv::Mat4>(L, idx, "LeanMat4"); }

int mat4_new(lua_State *L) {
	float f[12];
	for (int i = 0; i < 12; ++i)
		f[i] = float(luaL_checknumber(L, i + 1));
	*LeanBox::push<qv::Mat4>(L, "LeanMat4") = qv::Mat4(f);
	return 1;
}

int mat4_mul(lua_State *L) {
	const qv::Mat4 *a = check_mat4(L, 1);
	if (!a)
		return luaL_error(L, "LeanMat4 expected");
	if (const qv::Mat4 *b = check_mat4(L, 2)) {
		*LeanBox::push<qv::Mat4>(L, "LeanMat4") = *a * *b;
		return 1;
	}
	if (!lua_isnumber(L, 2))
		return luaL_error(L, "LeanMat4 or number expected");
	*LeanBox::push<qv::Mat4>(L, "LeanMat4") = *a * float(lua_tonumber(L, 2));
	return 1;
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

// The module is global `qv`.
lua_State *engine_state(Heap *heap = nullptr) {
	lua_State *L = new_state(heap);
	luaL_requiref(L, "qv", luaopen_quorvel, 1);
	lua_pop(L, 1);
	return L;
}

// Stores the function under key in the table on top of the stack, with the table at metatable as its upvalue.
void set_closure(lua_State *L, int metatable, const char *key, lua_CFunction f) {
	lua_pushvalue(L, metatable);
	lua_pushcclosure(L, f, 1);
	lua_setfield(L, -2, key);
}

// The hand-written module is global `hand`: Vec3 in the box form given, and the lean Mat4.
template <class Box> lua_State *hand_state(Heap *heap = nullptr) {
	lua_State *L = new_state(heap);
	luaL_newmetatable(L, Box::vec3);
	const int vec3 = lua_gettop(L);
	set_closure(L, vec3, "__add", vec3_add<Box>);
	set_closure(L, vec3, "__mul", vec3_mul<Box>);
	set_closure(L, vec3, "__index", vec3_index<Box>);
	luaL_newmetatable(L, "LeanMat4");
	const int mat4 = lua_gettop(L);
	set_closure(L, mat4, "__mul", mat4_mul);
	lua_newtable(L);
	set_closure(L, vec3, "Vec3", vec3_new<Box>);
	set_closure(L, mat4, "Mat4", mat4_new);
	lua_setglobal(L, "hand");
	lua_settop(L, 0);
	return L;
}

void fail(lua_State *L) {
	std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
	std::abort();
}

// Runs chunk once and keeps the function it returns; each call of the result calls that function.
std::function<void()> pass(lua_State *L, const std::string &chunk) {
	if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
		fail(L);
	const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return [L, ref] {
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
		if (lua_pcall(L, 0, 0, 0) != LUA_OK)
			fail(L);
	};
}

// The same chunk for every state: `V` and `M` are the module's Vec3 and Mat4.
std::string with(const char *module, const char *chunk) {
	return std::string("local V, M = ") + module + ".Vec3, " + module + ".Mat4 " + chunk;
}

// A frame's work, with what is kept alive meanwhile.
struct FrameWork {
	const char *name;
	const char *live; // makes the live value i
	const char *frame;
};

const FrameWork vec3_frame = {"Vec3", "V(i, 0, 0)",
                              "local p, v, dt = V(1, 2, 3), V(4, 5, 6), 0.016 "
                              "return function() for i = 1, 5000 do local q = p + v * dt end end"};
const FrameWork mat4_frame = {
    "Mat4", "M(i, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)",
    "local m, n = M(1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3), M(0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0) "
    "return function() for i = 1, 5000 do local q = m * n * 2.0 end end"};

struct FrameFigures {
	double median_ms, p99_ms, worst_ms, peak_mb;
};

// Readies L for frames of work with `live` values kept alive: gives its frame, and the heap's peak starts from
// what the state holds then.
std::function<void()> ready_frames(lua_State *L, Heap &heap, const char *module, const FrameWork &work, int live) {
	const std::string setup = with(module, "live = {} for i = 1, ... do live[i] = ") + work.live + " end";
	if (luaL_loadstring(L, setup.c_str()) != LUA_OK)
		fail(L);
	lua_pushinteger(L, live);
	if (lua_pcall(L, 1, 0, 0) != LUA_OK)
		fail(L);
	std::function<void()> frame = pass(L, with(module, work.frame));
	lua_gc(L, LUA_GCCOLLECT);
	heap.peak = heap.bytes;
	return frame;
}

FrameFigures figures(std::vector<double> times, const Heap &heap) {
	std::sort(times.begin(), times.end());
	return {times[times.size() / 2], times[times.size() * 99 / 100], times.back(), double(heap.peak) / (1 << 20)};
}

void frame_benchmark() {
	std::printf("\nframes: 10,000 temporaries each, 1,000 frames a side, engine and baseline in turn, every frame "
	            "counted; baseline: the lean box\n");
	std::printf("%-6s %-9s %7s %10s %10s %10s %10s\n", "", "", "live", "median ms", "p99 ms", "worst ms", "peak MB");
	double vec3_p99[2] = {}, vec3_worst[2] = {};
	for (const FrameWork *work : {&vec3_frame, &mat4_frame}) {
		for (int k = 0; k < 2; ++k) {
			const int live = k == 0 ? 0 : 100000;
			Heap engine_heap, lean_heap;
			lua_State *engine_L = engine_state(&engine_heap), *lean_L = hand_state<LeanBox>(&lean_heap);
			const std::function<void()> engine_frame = ready_frames(engine_L, engine_heap, "qv", *work, live),
			                            lean_frame = ready_frames(lean_L, lean_heap, "hand", *work, live);
			std::vector<double> engine_times, lean_times;
			for (int i = 0; i < 1000; ++i) {
				engine_times.push_back(qv_bench::TimeNs(engine_frame) / 1e6);
				lean_times.push_back(qv_bench::TimeNs(lean_frame) / 1e6);
			}
			lua_close(engine_L);
			lua_close(lean_L);
			const FrameFigures engine = figures(engine_times, engine_heap), lean = figures(lean_times, lean_heap);
			const auto row = [&](const char *side, const FrameFigures &f) {
				std::printf("%-6s %-9s %7d %10.3f %10.3f %10.3f %10.2f\n", work->name, side, live, f.median_ms,
				            f.p99_ms, f.worst_ms, f.peak_mb);
			};
			row("engine", engine);
			row("baseline", lean);
			std::printf("%-6s %-9s %7s %10.3f %10.3f %10.3f %10.3f\n", work->name, "ratio", "",
			            engine.median_ms / lean.median_ms, engine.p99_ms / lean.p99_ms, engine.worst_ms / lean.worst_ms,
			            engine.peak_mb / lean.peak_mb);
			if (work == &vec3_frame) {
				vec3_p99[k] = engine.p99_ms;
				vec3_worst[k] = engine.worst_ms;
			} else {
				std::printf("%-6s %-9s %7s %10s %10.3f %10.3f  (target <= 2)\n", work->name, "/ Vec3", "", "",
				            engine.p99_ms / vec3_p99[k], engine.worst_ms / vec3_worst[k]);
			}
		}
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
	lua_State *engine = engine_state(), *lean = hand_state<LeanBox>(), *format = hand_state<FormatBox>();
	const auto on = [](lua_State *L, const char *module, const char *chunk) { return pass(L, with(module, chunk)); };
	const struct {
		const char *name, *chunk;
		double target;
		bool allocating;
	} pairs[] = {
	    {"Vec3 addition",
	     "local a, b = V(1, 2, 3), V(4, 5, 6) return function() for i = 1, 10000 do local c = a + b end end", 1.1,
	     true},
	    {"Vec3 method Set", "local v = V(0, 0, 0) return function() for i = 1, 10000 do v:Set(i, 2, 3) end end", 1.2,
	     false},
	    {"Vec3 member x", "local v = V(1, 2, 3) return function() local s = 0 for i = 1, 10000 do s = s + v.x end end",
	     1.3, false},
	};
	for (const auto &p : pairs) {
		for (const bool anchor : {true, false}) {
			const std::string name = std::string(p.name) + (anchor ? "" : ", format box");
			const auto baseline = anchor ? on(lean, "hand", p.chunk) : on(format, "hand", p.chunk);
			if (p.allocating)
				qv_bench::AddAllocatingPair(name, p.target, 100, on(engine, "qv", p.chunk), baseline);
			else
				qv_bench::AddPair(name, p.target, on(engine, "qv", p.chunk), baseline);
		}
	}
	const int status = qv_bench::RunPairs(argc, argv);
	lua_close(engine);
	lua_close(lean);
	lua_close(format);
	if (with_frames)
		frame_benchmark();
	return status;
}
