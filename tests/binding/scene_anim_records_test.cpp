// Animation players and the animation import records as scripts see them, through the module and the embedded
// instance alike. Players and records are pushed from C++ where no script function makes them yet.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/scene/scene_anim_import.h"
#include "engine/scene/scene_anim_player.h"
#include "lua_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using qv::bind::Copy;
using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);
using ToC = void (*)(lua_State *, int, void *);

// One row for each way the library reaches Lua. The two instances export separate conversion
// functions, so a row keeps them as pointers and a test body goes through GetParam() instead of
// naming an instance.
struct Binding {
	const char *name;
	// Has to leave the library in the global qv, the name the test scripts use, and the stack as
	// it was.
	void (*open)(lua_State *L);
	FromC player, info, import_result, node, scene;
	ToC to_c_play_anim_ref, to_c_node_map, to_c_import_result;
};

// luaL_requiref with 1 as its last argument sets the global qv and also leaves the module on the
// stack, hence the pop. The embedded binder is given the global's name directly.
const Binding bindings[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); },
     gen_from_c_SceneAnimPlayer, gen_from_c_SceneAnimInfo, gen_from_c_SceneAnimImportResult, gen_from_c_Node,
     gen_from_c_Scene, gen_to_c_ScenePlayAnimRef, gen_to_c_SceneAnimNodeMap, gen_to_c_SceneAnimImportResult},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_SceneAnimPlayer,
     qv_lua_from_c_SceneAnimInfo, qv_lua_from_c_SceneAnimImportResult, qv_lua_from_c_Node,
     qv_lua_from_c_Scene, qv_lua_to_c_ScenePlayAnimRef, qv_lua_to_c_SceneAnimNodeMap, qv_lua_to_c_SceneAnimImportResult},
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing parameter would be
// printed as the raw bytes of the struct.
void PrintTo(const Binding &binding, std::ostream *os) { *os << binding.name; }

// Members are destroyed in reverse order, so the Lua state closes before the scene goes, unless a
// test has reset the scene earlier.
struct SceneAnimRecords : ::testing::TestWithParam<Binding> {
	// Held by pointer so that a test can destroy the scene while script boxes still refer to it.
	std::unique_ptr<qv::Scene> scene = std::make_unique<qv::Scene>();
	qv_test::LuaState lua;
	// Copied from lua, so it must stay declared after it.
	lua_State *L = lua.L;

	void SetUp() override { GetParam().open(L); }
	// The address passed on is that of the by-value parameter, which dies on return. Copy gives
	// the box an object of its own.
	template <class T> void set(const char *name, FromC from_c, T value) {
		from_c(L, &value, Copy);
		lua_setglobal(L, name);
	}
	// The pointer leads to the object held by the box, not to a copy. Popping the stack is
	// harmless because the global still refers to the box, but the pointer must not be used once
	// the global is reassigned and the box collected.
	template <class T> T *get(const char *name, ToC to_c) {
		lua_getglobal(L, name);
		void *object = nullptr;
		to_c(L, -1, &object);
		lua_pop(L, 1);
		return static_cast<T *>(object);
	}
	void expect(std::initializer_list<qv_test::Case> cases) { qv_test::ExpectCases(lua, cases); }
	// Lua frees an object with a finalizer in two steps: one full cycle runs the finalizer, the
	// next releases the memory.
	void collect() { lua.run("collectgarbage() collectgarbage()"); }

	// Clips "a" and "b" of one node.
	std::vector<qv::gen_ref> MakeClips() {
		const qv::Node node = scene->CreateNode("n");
		scene->SetNodeTransform(node.ref, scene->CreateTransform().ref);
		std::vector<qv::gen_ref> clips;
		for (const char *name : {"a", "b"}) {
			qv::Anim clip;
			// A single key at time 0, so the track itself has no length; the range of the clip
			// comes from t_end below.
			clip.vec3_tracks.push_back({"Position", {{0, qv::Vec3(1, 0, 0)}}});
			qv::SceneAnim anim;
			anim.name = name;
			anim.t_end = 1000000000;
			anim.node_anims.push_back({node.ref, scene->AddAnim(clip)});
			// The result keeps creation order: index 0 is clip "a", index 1 is clip "b".
			clips.push_back(scene->AddSceneAnim(anim));
		}
		return clips;
	}
	qv::SceneAnimPlayer MakePlayer() { return scene->CreateAnimPlayer(MakeClips()); }
};

// The generator turns the row name into the test suffix, so the names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Instances, SceneAnimRecords, ::testing::ValuesIn(bindings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(SceneAnimRecords, PlayersPassTheirArgumentsToTheEngine) {
	const qv::SceneAnimPlayer player = MakePlayer();
	ASSERT_TRUE(player.IsValid());
	qv::SceneRefCell *const cell = scene->GetSceneRefCell();
	// Leftover garbage goes first; a box finalized between the two readings of the count would
	// otherwise disturb the difference.
	collect();
	const int32_t held = cell->count;
	set("p", GetParam().player, player);
	set("p2", GetParam().player, player);
	EXPECT_EQ(cell->count, held + 2); // each box counts the cell
	// A reference into the scene's own storage, so the checks below see what the scripts changed.
	// It must not be read after scene.reset().
	const qv::SceneAnimPlayerData &data = *player.GetData();
	// The rows share one Lua state and run in order. Easing 258 reads back as 2 because the value
	// is cut to 8 bits (258 - 256). p and p2 hold the same player yet compare unequal, being
	// different boxes. Argument numbers in the messages leave out self, so restart is argument 3
	// of Play.
	expect({
	    {"return p:IsValid(), p:GetCrossFadeDuration(), p:GetCrossFadeEasing(), p:IsTransitioning()",
	     "true, 0, 0, false"},
	    {"return p:SetCrossFadeDuration(500000000), p:GetCrossFadeDuration()", "true, 500000000"},
	    {"return p:SetCrossFadeEasing(258), p:GetCrossFadeEasing()", "true, 2"},
	    {"return p == p, p == p2", "true, false"},
	    {"p:Play('a', 0, 1)",
	     "error: incorrect type for argument 3 to method Play of SceneAnimPlayer, expected bool restart"},
	    {"p:Play()", "error: incorrect number of arguments to method Play of SceneAnimPlayer"},
	    {"p:Play('a', 0, false, 1)", "error: incorrect number of arguments to method Play of SceneAnimPlayer"},
	    {"p:Play(1, 0)", "error: incorrect type for argument 1 to method Play of SceneAnimPlayer, expected string name"},
	    {"p:SetCrossFadeDuration(0.5)",
	     "error: incorrect type for argument 1 to method SetCrossFadeDuration of SceneAnimPlayer, expected int64_t duration"},
	    {"p:SetCrossFadeEasing('x')",
	     "error: incorrect type for argument 1 to method SetCrossFadeEasing of SceneAnimPlayer, expected Easing easing"},
	});
	// The refused 'x' came after the valid 258, so this also shows that a failed call leaves the
	// stored easing alone.
	EXPECT_EQ(data.crossfade_easing, qv::E_SmoothStep);

	// With loop mode and restart left out, the clip plays once and does not restart.
	lua.run("r = p:Play('a')");
	EXPECT_EQ(data.current_loop_mode, qv::ALM_Once);
	EXPECT_EQ(*get<qv::ScenePlayAnimRef>("r", GetParam().to_c_play_anim_ref), data.current_playback);
	EXPECT_EQ(lua.run("return r == p:Play('a')"), "true"); // restart false: the same playback
	lua.run("r = p:Play('a', 1)");
	EXPECT_EQ(data.current_loop_mode, qv::ALM_Infinite);
	// Unlike players, playback refs compare by value: asking again without restart gives a ref
	// equal to r, while restart true starts a new playback.
	EXPECT_EQ(lua.run("return r == p:Play('a', 1), r == p:Play('a', 1, true)"), "true, false");
	// Values of the right type that the engine refuses give false and a warning, not a Lua error.
	qv_test::ExpectWarned(lua, "return p:SetCrossFadeEasing(1), p:SetCrossFadeDuration(-1)", "false, false",
	                      {"Unsupported crossfade easing", "Negative crossfade duration"});
	lua.run("p:Stop()");
	EXPECT_FALSE(data.playing);

	// The boxes still count the ref cell, which lets a handle find out that its scene is gone.
	// Calls then give neutral results: Play returns the invalid ref and the duration reads 0,
	// although 500000000 was set earlier.
	scene.reset();
	qv_test::ExpectWarned(lua, "r = p:Play('a') return p:IsValid(), p:GetCrossFadeDuration(), p:IsTransitioning()",
	                      "false, 0, false", {"Invalid animation player request"});
	EXPECT_EQ(*get<qv::ScenePlayAnimRef>("r", GetParam().to_c_play_anim_ref), qv::InvalidScenePlayAnimRef);
	EXPECT_EQ(lua.run("return p:SetCrossFadeDuration(1), p:GetCrossFadeEasing()"), "false, 0");
}

// The scene's player methods: a box only holds the handle; destroying the player is what ends it.
TEST_P(SceneAnimRecords, ScenesCreateAndDestroyPlayers) {
	MakeClips();
	// The fixture owns the scene, so the box must not delete it when collected.
	GetParam().scene(L, scene.get(), qv::bind::NonOwning);
	lua_setglobal(L, "s");
	// A node with no instance attached: the right type for CreateInstanceAnimPlayer, but nothing
	// to make a player from.
	const qv::Node plain = scene->CreateNode("plain");
	set("n", GetParam().node, plain);
	expect({
	    {"p = s:CreateAnimPlayer(s:GetSceneAnims()) return p:IsValid(), p:Play('b') == p:Play('b')", "true, true"},
	    {"s:DestroyAnimPlayer(p) return p:IsValid()", "false"},
	    {"s:DestroyAnimPlayer(p) return p:IsValid()", "false"}, // a stale handle is ignored
	    {"s:CreateAnimPlayer({})", "error: incorrect type for argument 1 to method CreateAnimPlayer of Scene, "
	                               "expected SceneAnimRefList clips"},
	    {"s:DestroyAnimPlayer(n)", "error: incorrect type for argument 1 to method DestroyAnimPlayer of Scene, "
	                               "expected SceneAnimPlayer player"},
	    {"s:CreateInstanceAnimPlayer(1)", "error: incorrect type for argument 1 to method CreateInstanceAnimPlayer "
	                                      "of Scene, expected Node node"},
	});
	qv_test::ExpectWarned(lua, "return s:CreateInstanceAnimPlayer(n):IsValid()", "false",
	                      {"Invalid animation player instance"});
	// The player's box is a temporary and just the playback ref is kept. Loop mode 1 is the
	// infinite one, so the clip cannot simply run out before the check.
	lua.run("r = s:CreateAnimPlayer(s:GetSceneAnims()):Play('a', 1)");
	collect();
	EXPECT_EQ(lua.run("return s:IsPlaying(r)"), "true") << "collecting the box leaves the player playing";
}

TEST_P(SceneAnimRecords, NodeMapsHoldTheirListsAsBoxes) {
	const qv::Node node = scene->CreateNode("n");
	set("n", GetParam().node, node);
	// Reading a list member gives access to the map's own list, so push_back through it changes
	// the map. Assigning a list copies it: l grows to 2 while the map keeps 1. The debugger table
	// has the 4 field names at 1 to 4 plus values for success and message, 6 entries; the lists
	// get no value.
	expect({
	    {"m = qv.SceneAnimNodeMap() return m.success, m.message, #m.source_nodes, #m.destination_nodes",
	     "false, , 0, 0"},
	    {"m.source_nodes:push_back(n) return #m.source_nodes, m.source_nodes[1] == n", "1, true"},
	    {"local l = qv.NodeList({n}) m.destination_nodes = l l:push_back(n) return #m.destination_nodes, #l", "1, 2"},
	    {"m.destination_nodes = {n}",
	     "error: incorrect type for argument 1 to set member destination_nodes of SceneAnimNodeMap, expected NodeList "
	     "destination_nodes"},
	    {"m.success = 1",
	     "error: incorrect type for argument 1 to set member success of SceneAnimNodeMap, expected bool success"},
	    {"return qv.SceneAnimNodeMap(1)", "error: incorrect number of arguments to SceneAnimNodeMap constructor"},
	    {"m.message = 'x' local v = getmetatable(m).__debugger_extand(m) local k = 0 for _ in pairs(v) do k = k + 1 end "
	     "return k, v[1], v[2], v[3], v[4], v.success, v.message",
	     "6, success, message, source_nodes, destination_nodes, false, x"},
	});
	const qv::SceneAnimNodeMap *map = get<qv::SceneAnimNodeMap>("m", GetParam().to_c_node_map);
	ASSERT_NE(map, nullptr);
	ASSERT_EQ(map->source_nodes.size(), 1u);
	EXPECT_EQ(map->source_nodes[0].ref, node.ref);
	EXPECT_EQ(map->destination_nodes.size(), 1u);
}

TEST_P(SceneAnimRecords, InfoAndImportResultsReadAndWriteTheirFields) {
	set("info", GetParam().info, qv::SceneAnimInfo{true, "walk", 1, 2000000000, 50000000});
	qv::SceneAnimImportResult result;
	result.success = true;
	// An arbitrary ref that no scene has handed out. The test passes it around and compares it
	// without looking it up.
	result.anim = {4, 2};
	result.copied_channels = 7;
	set("r", GetParam().import_result, result);
	// Integer fields refuse 1.5, but a large integer is cut to 32 bits: (1 << 32) + 3 reads back
	// as 3. The debugger counts are names plus plain values: 5 + 5 = 10 for info, and 5 + 4 = 9
	// for r, whose anim is listed by name without a value.
	expect({
	    {"return info.valid, info.name, info.t_start, info.t_end, info.frame_duration",
	     "true, walk, 1, 2000000000, 50000000"},
	    {"info.t_start = 1.5",
	     "error: incorrect type for argument 1 to set member t_start of SceneAnimInfo, expected int64_t t_start"},
	    {"info.name = 5", "error: incorrect type for argument 1 to set member name of SceneAnimInfo, expected string name"},
	    {"local v = getmetatable(info).__debugger_extand(info) local k = 0 for _ in pairs(v) do k = k + 1 end "
	     "return k, v[1], v[5], v.valid, v.name, v.frame_duration",
	     "10, valid, frame_duration, true, walk, 50000000"},
	    {"return r.success, r.message, r.copied_channels, r.completed_channels, getmetatable(r.anim).__name",
	     "true, , 7, 0, SceneAnimRef"},
	    {"r.copied_channels = (1 << 32) + 3 r.completed_channels = 2 return r.copied_channels, r.completed_channels",
	     "3, 2"},
	    {"r.anim = qv.InvalidSceneAnimRef return r.anim == qv.InvalidSceneAnimRef", "true"},
	    {"r.anim = 1",
	     "error: incorrect type for argument 1 to set member anim of SceneAnimImportResult, expected SceneAnimRef anim"},
	    {"local v = getmetatable(r).__debugger_extand(r) local k = 0 for _ in pairs(v) do k = k + 1 end "
	     "return k, v[1], v[3], v[5], v.success, v.copied_channels, v.anim",
	     "9, success, anim, completed_channels, true, 3, nil"},
	});
	// Reads the box's copy, which carries the script's writes; the local result above still has
	// its first values.
	const qv::SceneAnimImportResult *copy = get<qv::SceneAnimImportResult>("r", GetParam().to_c_import_result);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->anim, qv::InvalidSceneAnimRef);
	EXPECT_EQ(copy->copied_channels, 3u);
}

} // namespace
