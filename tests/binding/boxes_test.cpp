// Boxes, type tags, registries and ownership, over a real Lua state.
#include "bind_fixture.h"
#include "binding/bind_Lua.h"
#include "binding/fixture/fixture.h"
#include "engine/scene/node.h"
#include "foundation/math/vector.h"
#include "lua_harness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;
using qv::bind::Owning;
using qv::bind::WrappedObject;

// CRC-32 of the name without its terminating zero, as zlib computes it. Tests compare tags with
// this, so that they name types and not numbers.
uint32_t crc(const char *name) { return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(name), strlen(name))); }

// Opens the fixture module as fx on a fresh state. Most tests work on the raw stack through L:
// they push boxes with the from_c functions, test them with the check functions by negative index,
// and clear the stack so that a full collection can run the finalizers. The counters of
// fx::Tracked then tell how many objects were deleted.
struct Boxes : ::testing::Test {
	qv_test::LuaState lua;
	// Members are initialised in the order they are declared, so lua has to stay above L.
	lua_State *L = lua.L;
	void SetUp() override {
		// The counters are static and outlive a test, so each test has to begin from zero.
		fx::Tracked::Reset();
		lua.open("fx", luaopen_binding_fixture);
	}
	// Runs a full collection cycle, which calls the finalizers of boxes nothing refers to any
	// more. A box still on the stack counts as referred to.
	void collect() { lua_gc(L, LUA_GCCOLLECT); }
};

// The tags are written out as numbers, so a change to a bound name or to the hash fails here even
// if both sides of the binding changed together.
TEST_F(Boxes, TagsAreTheCrc32OfTheBoundNames) {
	const struct {
		const char *name;
		uint32_t tag;
	} known[] = {{"bool", 0x55813692},
	             {"string", 0x9EBEB2A9},
	             {"VoidPointer", 0x1FD4EE82},
	             {"Node", 0x254D477B},
	             {"Scene", 0x18B8C0DE},
	             {"Pipeline", 0x848ABB8F},
	             {"ForwardPipeline", 0xEC209E10},
	             {"LuaTableOfint", 0x57081941}};
	for (const auto &k : known) {
		EXPECT_EQ(crc(k.name), k.tag) << k.name;
		const qv::bind::TypeInfo *info = fx_get_bound_type_info(k.tag);
		ASSERT_NE(info, nullptr) << k.name;
		EXPECT_STREQ(info->bound_name, k.name);
	}
	// The module instance registers the same runtime types under the same tags.
	lua_State *M = luaL_newstate();
	// Opened on a second state only to register its types; the lookups below take no Lua state.
	luaopen_quorvel(M);
	const qv::bind::TypeInfo *info = gen_get_bound_type_info(0x1FD4EE82);
	ASSERT_NE(info, nullptr);
	EXPECT_STREQ(info->bound_name, "VoidPointer");
	EXPECT_STREQ(info->c_type, "void *");
	// Tag 0 is the answer for values that are no box, so it must not name a type.
	EXPECT_EQ(gen_get_bound_type_info(0), nullptr);
	// The lookup by C type wants the C++ spelling with its space, while the bound name has an
	// underscore. Mixing them up gives null, not a near match.
	ASSERT_NE(gen_get_c_type_info("unsigned int"), nullptr);
	EXPECT_STREQ(gen_get_c_type_info("unsigned int")->bound_name, "unsigned_int");
	EXPECT_EQ(gen_get_c_type_info("unsigned_int"), nullptr);
	EXPECT_EQ(gen_get_c_type_info("std::function<void(qv::time_ns)>")->type_tag,
	          crc("function_returning_void_taking_time_ns"));
	// Types in a namespace are found by their qualified name only, and a template instance by its
	// written form: qv::tVec2<int> leads to iVec2.
	ASSERT_NE(gen_get_c_type_info("qv::Vec3"), nullptr);
	EXPECT_EQ(gen_get_c_type_info("qv::Vec3")->type_tag, 0x703EDFDBu);
	EXPECT_EQ(gen_get_c_type_info("Vec3"), nullptr);
	EXPECT_STREQ(gen_get_c_type_info("qv::tVec2<int>")->bound_name, "iVec2");
	lua_close(M);
}

// Two separately built sets of binding functions, gen_ and qv_lua_, share one state. Each makes a
// box that the other has to accept, which works only while both agree on the box layout, marker
// and tags.
TEST_F(Boxes, EachInstanceRecognisesTheOthersBoxes) {
	qv::Vec3 v(1, 2, 3);
	// After these two pushes the gen_ box, a copy, is at -2 and the qv_lua_ box, a reference, at
	// -1. The checks cross over on purpose.
	gen_from_c_Vec3(L, &v, Copy);
	qv_lua_from_c_Vec3(L, &v, NonOwning);
	EXPECT_TRUE(qv_lua_check_Vec3(L, -2));
	EXPECT_TRUE(gen_check_Vec3(L, -1));
	EXPECT_FALSE(gen_check_Vec4(L, -1));
	EXPECT_EQ(gen_get_wrapped_object_type_tag(L, -1), qv_lua_get_wrapped_object_type_tag(L, -2));
	qv::Vec3 *out = nullptr;
	qv_lua_to_c_Vec3(L, -1, &out);
	// The box at -1 only refers to v, so the pointer taken out is the address of v itself.
	EXPECT_EQ(out, &v);
	lua_settop(L, 0);
}

TEST_F(Boxes, RegistriesHoldEveryDescriptorOnceAfterRepeatedOpens) {
	size_t by_c_type = 0;
	// The descriptors add up to 23 + 1 + 1 + 1 + 5 + 1 + 12 + 3 = 47. Both registries hold that
	// many, so no two types share a tag or a C type name.
	const size_t by_tag = fx_type_registry_sizes(&by_c_type);
	// 23 scalars, string, VoidPointer, Token, 5 callbacks, LuaObject, 12 classes, 3 sequences; const char* has no
	// descriptor.
	EXPECT_EQ(by_tag, 47u);
	EXPECT_EQ(by_c_type, 47u);
	qv_test::LuaState other;
	// Opens the module on another state and once more on this one. The registries are shared by
	// the states, so a repeated open must not add entries.
	other.open("fx", luaopen_binding_fixture);
	lua.open("fx", luaopen_binding_fixture);
	EXPECT_EQ(fx_type_registry_sizes(&by_c_type), 47u);
	EXPECT_EQ(by_c_type, 47u);
	EXPECT_EQ(fx_get_c_type_info("std::vector<int>")->type_tag, crc("intList"));
	EXPECT_EQ(fx_get_c_type_info("LuaTableOfint")->type_tag, crc("LuaTableOfint"));
	EXPECT_EQ(fx_get_c_type_info("qv::Node")->type_tag, crc("Node"));
	EXPECT_EQ(fx_get_c_type_info("Node"), nullptr);
	// Any Lua value has a descriptor, although no box carries its tag; so has each table form, under its own name.
	lua.open("qv", luaopen_quorvel);
	EXPECT_EQ(gen_get_c_type_info("qv::LuaObject")->type_tag, crc("LuaObject"));
	EXPECT_STREQ(gen_get_bound_type_info(crc("LuaObject"))->bound_name, "LuaObject");
	EXPECT_EQ(gen_get_c_type_info("LuaTableOfLuaObject")->type_tag, crc("LuaTableOfLuaObject"));
	EXPECT_EQ(gen_get_c_type_info("LuaTableOfSceneAnimRef")->type_tag, crc("LuaTableOfSceneAnimRef"));
	EXPECT_EQ(gen_get_c_type_info("qv::ScenePlayAnimRef")->type_tag, crc("ScenePlayAnimRef"));
	EXPECT_EQ(gen_get_c_type_info("qv::Signal<void(qv::time_ns)>::Connection")->type_tag, crc("TimeCallbackConnection"));
}

TEST_F(Boxes, WrappedObjectTypeTagTellsBoxesFromOtherValues) {
	lua.run("pair = fx.Pair(1, 2)");
	lua_getglobal(L, "pair");
	EXPECT_EQ(fx_get_wrapped_object_type_tag(L, -1), crc("Pair"));
	lua_pushinteger(L, 5);
	lua_pushstring(L, "Pair");
	lua_newtable(L);
	lua_pushnil(L);
	lua_pushlightuserdata(L, &L);
	// The size matches a box, so only the content can tell them apart, and the 0x5A filling makes
	// sure that no marker appears there by chance.
	std::memset(lua_newuserdatauv(L, 40, 0), 0x5A, 40); // another library's userdata of box size
	// Reading a marker here would run past the end, so the length has to be tested before the
	// content.
	lua_newuserdatauv(L, 2, 0);                         // too small to hold a marker
	// Indices -1 to -7 are the seven values pushed above the pair, from the 2-byte userdata back
	// to the integer 5. The pair itself is at -8.
	for (int i = -1; i >= -7; --i)
		EXPECT_EQ(fx_get_wrapped_object_type_tag(L, i), 0u) << i;
	EXPECT_FALSE(fx_check_Pair(L, -1));
	EXPECT_FALSE(fx_check_Pair(L, -3));
	lua_settop(L, 0);
}

// A small copyable value is stored in the box itself, with no separate allocation.
TEST_F(Boxes, InlineValuesLiveInsideTheBox) {
	fx::Pair p{1, 2};
	fx_from_c_Pair(L, &p, Copy);
	auto *box = static_cast<WrappedObject *>(lua_touserdata(L, -1));
	EXPECT_EQ(lua_rawlen(L, -1), 40u);
	EXPECT_EQ(box->marker, qv::bind::box_marker);
	// The pointer leads into the box's own memory. It stays valid because Lua does not move a
	// userdata during its life.
	EXPECT_EQ(box->object, box->inline_storage);
	EXPECT_NE(box->deleter, nullptr);
	p.a = 10; // the box holds its own copy
	EXPECT_EQ(static_cast<fx::Pair *>(box->object)->a, 1.0f);
	uint64_t head;
	std::memcpy(&head, box, 8);
	// The first 8 bytes are the marker followed by the type tag. Read as one little-endian number,
	// the marker is the low half and the tag the high half. This is the part of the layout by
	// which boxes are recognised.
	EXPECT_EQ(head, uint64_t(crc("Pair")) << 32 | 0x514F4221u);

	fx_from_c_Pair(L, &p, NonOwning);
	box = static_cast<WrappedObject *>(lua_touserdata(L, -1));
	EXPECT_EQ(box->object, &p);
	// A reference has no deleter, so collecting the box leaves p alone.
	EXPECT_EQ(box->deleter, nullptr);
	lua_settop(L, 0);
}

// Three objects are alive at first: the local one, the copy and the one made with new. The
// collection deletes the last two, which gives destroyed = 2 and alive = 1.
TEST_F(Boxes, OwnershipPoliciesDecideWhoDeletes) {
	fx::Tracked local(3);
	fx_from_c_Tracked(L, &local, NonOwning);
	fx_from_c_Tracked(L, &local, Copy);
	// The box takes over the new object, so nothing here may delete it.
	fx_from_c_Tracked(L, new fx::Tracked(4), Owning);
	EXPECT_EQ(fx::Tracked::alive, 3);
	lua_settop(L, 0);
	collect();
	EXPECT_EQ(fx::Tracked::alive, 1); // only the local one is left
	EXPECT_EQ(fx::Tracked::destroyed, 2);
}

TEST_F(Boxes, AHandCalledGcDeletesOnceAndLeavesABoxEveryCheckRefuses) {
	// The first gc deletes the object and the second finds nothing left to delete. The member read
	// must then fail its type check and not follow a dead pointer. Argument 0 in the messages is
	// the object itself.
	EXPECT_EQ(lua.run("t = fx.Tracked(9) local gc = getmetatable(t).__gc gc(t) gc(t) return t.value"),
	          "error: incorrect type for argument 0 to get member value of Tracked, expected Tracked");
	EXPECT_EQ(fx::Tracked::destroyed, 1);
	EXPECT_EQ(lua.run("return t:Get()"),
	          "error: incorrect type for argument 0 to method Get of Tracked, expected Tracked");
	EXPECT_EQ(lua.run("return fx.Min(t, t)"),
	          "error: incorrect type for argument 1 to function Min, expected float a, int a or Pair a");
	lua_getglobal(L, "t");
	EXPECT_FALSE(fx_check_Tracked(L, -1));
	// The tag can still be read after the object is gone, so a matching tag alone does not prove
	// that a box is usable; the check function has to be asked.
	EXPECT_EQ(fx_get_wrapped_object_type_tag(L, -1), crc("Tracked"));
	lua_settop(L, 0);
	lua.run("t = nil");
	// The collector runs the finalizer once more on the emptied box, and the count must stay at 1.
	collect();
	EXPECT_EQ(fx::Tracked::destroyed, 1);
	EXPECT_EQ(fx::Tracked::alive, 0);
}

TEST_F(Boxes, OnlyClassesWhoseBoxesMayOwnSomethingHaveAFinalizer) {
	// Pair is inline and trivially destructible; a Node releases its scene reference; the others are heap
	// and non-copyable classes.
	EXPECT_EQ(lua.run("local function gc(v) return tostring(getmetatable(v).__gc ~= nil) end "
	                  "return gc(fx.Pair()), gc(fx.NullNode), gc(fx.Tracked()), gc(fx.intList()), gc(fx.Scene())"),
	          "false, true, true, true, true");
	// The finalizer is pushed as a Lua value so that a script can compare it. C functions without
	// upvalues are equal when they are the same function.
	lua_pushcfunction(L, qv::bind::wrapped_Object_gc);
	lua_setglobal(L, "wrapped_Object_gc");
	EXPECT_EQ(lua.run("return getmetatable(fx.NullNode).__gc == wrapped_Object_gc"), "true");
}

// A script can take __gc out of a metatable and call it on anything, so the function has to
// recognise a box before it touches the value. io.stdout is the hard case, a real userdata that
// belongs to another library.
TEST_F(Boxes, GcLeavesValuesThatAreNoBoxAlone) {
	EXPECT_EQ(lua.run("local gc = getmetatable(fx.Tracked()).__gc gc(5) gc({}) gc(nil) gc(io.stdout) return 1"), "1");
}

TEST_F(Boxes, NodeBoxesCountTheSceneCell) {
	// The count starts at 0 and the Node below raises it to 1. From then on the cell belongs to
	// its holders, and the test never deletes it.
	auto *cell = new qv::SceneRefCell{nullptr, 0};
	{
		qv::Node node(cell, qv::gen_ref{1, 2});
		EXPECT_EQ(cell->count, 1);
		// The copy in the box is a holder of its own and raises the count to 2. The reference
		// pushed after it does not count.
		fx_from_c_Node(L, &node, Copy);
		EXPECT_EQ(cell->count, 2);
		fx_from_c_Node(L, &node, NonOwning);
		EXPECT_EQ(cell->count, 2);
		// Takes off the reference alone. The copy stays on the stack and keeps the cell alive when
		// node goes out of scope, so reading the count after the block is still valid.
		lua_pop(L, 1);
	}
	EXPECT_EQ(cell->count, 1);
	lua_settop(L, 0);
	collect(); // the last holder frees the cell (a leak or a double free shows under ASan)
	// A null node has no scene cell, so copying and collecting its box must do without one.
	qv::Node null = qv::NullNode;
	fx_from_c_Node(L, &null, Copy);
	lua_settop(L, 0);
	collect();
}

TEST_F(Boxes, NonCopyableTypesAreOnlyReferredToOrOwned) {
	fx::Scene scene;
	// Pushing a copy raises a Lua error, which needs a protected call around it; outside one Lua
	// would abort the process. Wrapping the push as a function lets lua.run catch the error as
	// text.
	lua_pushcfunction(L, [](lua_State *L) {
		return fx_from_c_Scene(L, lua_touserdata(L, 1), qv::bind::OwnershipPolicy(lua_tointeger(L, 2)));
	});
	lua_setglobal(L, "push_scene");
	lua_pushlightuserdata(L, &scene);
	lua_setglobal(L, "scene");
	// Policy 1 is refused with an error, while policy 0 gives a box through which the value 7 can
	// be read.
	EXPECT_EQ(lua.run("return push_scene(scene, 1)"), "error: type Scene is non-copyable and non-moveable");
	EXPECT_EQ(lua.run("return push_scene(scene, 0).value"), "7");
	fx_from_c_Scene(L, &scene, NonOwning);
	EXPECT_EQ(static_cast<WrappedObject *>(lua_touserdata(L, -1))->deleter, nullptr);
	lua_settop(L, 0);
	// The scene lives on the C++ stack, so a box that tried to delete it would fail here.
	collect();
}

TEST_F(Boxes, PipelineChecksAcceptTheDerivedPipeline) {
	fx::ForwardPipeline forward;
	fx::Pipeline base;
	// The derived object is at -2 and the base object at -1 for the checks that follow.
	fx_from_c_ForwardPipeline(L, &forward, NonOwning);
	fx_from_c_Pipeline(L, &base, NonOwning);
	EXPECT_TRUE(fx_check_Pipeline(L, -2));
	EXPECT_TRUE(fx_check_Pipeline(L, -1));
	EXPECT_TRUE(fx_check_ForwardPipeline(L, -2));
	EXPECT_FALSE(fx_check_ForwardPipeline(L, -1));
	fx::Pipeline *out = nullptr;
	fx_to_c_Pipeline(L, -2, &out);
	// The pointer must be the one a C++ cast to the base gives.
	EXPECT_EQ(out, static_cast<fx::Pipeline *>(&forward));
	// Starts as a non-null pointer, so that finding null afterwards proves the failed conversion
	// wrote it.
	fx::ForwardPipeline *wrong = &forward;
	fx_to_c_ForwardPipeline(L, -1, &wrong);
	EXPECT_EQ(wrong, nullptr);
	lua_settop(L, 0);
	EXPECT_EQ(lua.run("return fx.KindOf(fx.ForwardPipeline()), fx.KindOf(fx.Pipeline())"), "2, 1");
	// Going down to the derived type gives nil for an object that is only a Pipeline, not an
	// error.
	EXPECT_EQ(lua.run("return fx.AsForward(fx.Pipeline()), fx.AsForward(fx.ForwardPipeline()) ~= nil"), "nil, true");
}

} // namespace
