// A scene, a scene VM, a second state standing for the game's own (with the embedded interface under "qv"),
// and the log lines recorded through the log hook.
#pragma once

#include <gtest/gtest.h>

#include "binding/embedded.h"
#include "engine/lua/lua_vm.h"
#include "engine/scene/scene.h"
#include "engine/scene_vm/scene_lua_vm.h"
#include "foundation/log.h"

#include <string>
#include <vector>

namespace qv_test {

struct SceneVMTest : ::testing::Test {
	struct Line {
		std::string msg;
		int level;
	};

	qv::Scene scene;
	qv::SceneLuaVM vm;
	lua_State *game = qv::NewLuaVM();
	std::vector<Line> lines;

	void SetUp() override {
		qv_lua_bind_quorvel(game, "qv");
		qv::set_log_hook(&record, this);
	}
	void TearDown() override {
		qv::set_log_hook(nullptr, nullptr);
		qv::DestroyLuaVM(game);
	}

	static void record(const char *msg, int level, const char *, void *user) {
		static_cast<SceneVMTest *>(user)->lines.push_back({msg, level});
	}

	std::vector<std::string> warnings() const {
		std::vector<std::string> out;
		for (const Line &line : lines)
			if (line.level == qv::LL_Warning)
				out.push_back(line.msg);
		return out;
	}
	bool warned(const std::string &text) const {
		for (const std::string &w : warnings())
			if (w.find(text) != std::string::npos)
				return true;
		return false;
	}

	// A script component with an environment made from source.
	qv::gen_ref script(const std::string &source, const std::string &path = "scripts/a.lua") {
		const qv::gen_ref ref = scene.CreateScript(path).ref;
		EXPECT_TRUE(vm.CreateScriptFromSource(scene, ref, source)) << source;
		return ref;
	}

	// A value of the script's environment as text ("nil" for nil), through the VM's own tostring.
	std::string text(qv::gen_ref ref, const std::string &name) {
		const qv::LuaObject v = vm.GetScriptValue(ref, name);
		const qv::LuaObject to_string = qv::Get(vm.L, "tostring");
		std::vector<qv::LuaObject> results;
		if (!qv::Call(to_string, {v}, &results) || results.empty())
			return "<failed>";
		return qv::LuaObjValue(results[0], std::string("<not text>"));
	}

	// The first result of a chunk run in the given state.
	static qv::LuaObject value(lua_State *L, const char *chunk) {
		std::vector<qv::LuaObject> results;
		EXPECT_TRUE(qv::Execute(L, chunk, "value", nullptr, &results)) << chunk;
		return results.empty() ? qv::LuaObject() : std::move(results[0]);
	}
};

} // namespace qv_test
