// Scripts over scenes through the module and the embedded instance alike: each test has a fresh folder, mounted
// as assets and named by the global dir, and checks tables of chunks.
#pragma once

#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/scene/scene.h"
#include "foundation/assets.h"
#include "lua_expect.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>

namespace qv_test {

struct ScriptInstance {
	const char *name;
	void (*open)(lua_State *L);
	int (*from_c_scene)(lua_State *, void *, qv::bind::OwnershipPolicy);
	void (*to_c_scene)(lua_State *, int, void *);
	int (*from_c_model_ref)(lua_State *, void *, qv::bind::OwnershipPolicy);
};

inline const ScriptInstance kScriptInstances[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }, gen_from_c_Scene,
     gen_to_c_Scene, gen_from_c_ModelRef},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_Scene, qv_lua_to_c_Scene,
     qv_lua_from_c_ModelRef},
};

inline void PrintTo(const ScriptInstance &instance, std::ostream *os) { *os << instance.name; }

struct SceneScripts : ::testing::TestWithParam<ScriptInstance> {
	LuaState lua;
	TempDir dir;

	void SetUp() override {
		GetParam().open(lua.L);
		ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
		lua.set("dir", dir.path.string());
	}
	void TearDown() override {
		lua.close(); // before the scenes and folders the boxes name
		qv::RemoveAssetsFolder(dir.path.c_str());
	}

	std::string Path(const std::string &name) const { return (dir.path / name).string(); }
	void Write(const std::string &name, const std::string &text) const { std::ofstream(Path(name)) << text; }
	std::string Read(const std::string &name) const {
		std::stringstream text;
		text << std::ifstream(Path(name)).rdbuf();
		return text.str();
	}

	// The scene as a box that does not own it, in the global name.
	void SetScene(const char *name, qv::Scene &scene) {
		GetParam().from_c_scene(lua.L, &scene, qv::bind::NonOwning);
		lua_setglobal(lua.L, name);
	}
	// The scene of the box in the global name.
	qv::Scene *GlobalScene(const char *name) {
		lua_getglobal(lua.L, name);
		void *found = nullptr;
		GetParam().to_c_scene(lua.L, -1, &found);
		lua_pop(lua.L, 1);
		return static_cast<qv::Scene *>(found);
	}
	void expect(std::initializer_list<Case> cases, const Values &values = {}) { ExpectCases(lua, cases, values); }
};

} // namespace qv_test
