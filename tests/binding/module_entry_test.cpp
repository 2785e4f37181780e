// The module entry: the banner it logs, and module variables that hand out boxes on engine objects (through
// the test interface, whose declaration has such a variable).
#include "bind_fixture.h"
#include "binding/embedded.h"
#include "binding/bind_Lua.h"
#include "engine/scene/node.h"
#include "foundation/build_info.h"
#include "foundation/log.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

struct Logged {
	std::string msg;
	int level;
	bool with_details;
};

struct LogCapture {
	std::vector<Logged> lines;
	LogCapture() {
		qv::set_log_hook(
		    [](const char *msg, int level, const char *details, void *user) {
			    static_cast<LogCapture *>(user)->lines.push_back({msg ? msg : "", level, details != nullptr});
		    },
		    this);
	}
	~LogCapture() { qv::set_log_hook(nullptr, nullptr); }
};

TEST(ModuleEntry, LogsTheBannerOncePerCall) {
	qv_test::LuaState lua;
	LogCapture log;
	lua.open("qv", luaopen_quorvel);
	ASSERT_EQ(log.lines.size(), 1u);
	const Logged &banner = log.lines[0];
	EXPECT_EQ(banner.level, qv::LL_Normal);
	EXPECT_FALSE(banner.with_details);
	const std::string head = std::string("Quorvel ") + qv::get_version_string() + " for Lua 5.3 on " +
	                         qv::get_target_string() + " (build " + qv::get_build_sha() + " ";
	ASSERT_EQ(banner.msg.substr(0, head.size()), head);
	// The compiler's date and time: "Mmm dd yyyy" (the day padded with a blank) and "hh:mm:ss".
	EXPECT_TRUE(std::regex_match(banner.msg.substr(head.size()),
	                             std::regex(R"([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\))")))
	    << banner.msg;

	// require hands out its cached table; calling the entry again logs again and builds a new table.
	EXPECT_EQ(lua.run("return require('qv') == qv"), "true");
	EXPECT_EQ(log.lines.size(), 1u);
	lua_pushcfunction(lua.L, luaopen_quorvel);
	lua_call(lua.L, 0, 1);
	lua_setglobal(lua.L, "again");
	EXPECT_EQ(log.lines.size(), 2u);
	EXPECT_EQ(lua.run("return rawequal(again, qv), again.RF_VSync"), "false, 128");
}

TEST(ModuleEntry, TheEmbeddedEntryBuildsTheSameTableWithoutTheBanner) {
	qv_test::LuaState lua;
	LogCapture log;
	qv_lua_bind_quorvel(lua.L, "qv");
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(lua.run("qv.RF_VSync = 1 return qv.RF_VSync, qv.LL_All, qv.ImGuiCol_PlotLines, qv.NoSuchName"),
	          "128, 255, 40, nil");
}

struct Variables : ::testing::Test {
	qv_test::LuaState lua;
	void SetUp() override { lua.open("fx", luaopen_binding_fixture); }
};

TEST_F(Variables, ABoxVariableRefersToTheEngineObjectOnEveryRead) {
	EXPECT_EQ(lua.run("return rawget(fx, 'NullNode'), type(fx.NullNode)"), "nil, userdata");
	EXPECT_EQ(lua.run("local a, b = fx.NullNode, fx.NullNode return rawequal(a, b), a == b"), "false, true");
	lua.run("node = fx.NullNode");
	lua_getglobal(lua.L, "node");
	auto *box = qv::bind::to_box(lua.L, -1);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->object, &qv::NullNode);
	EXPECT_EQ(box->deleter, nullptr); // the box owns nothing
	EXPECT_EQ(fx_get_wrapped_object_type_tag(lua.L, -1), fx_get_c_type_info("qv::Node")->type_tag);
	lua_pop(lua.L, 1);
	EXPECT_EQ(lua.run("fx.NullNode = 1 return type(fx.NullNode)"), "userdata");
}

TEST_F(Variables, IntegerVariablesAndConstantsOfAnEnumeration) {
	EXPECT_EQ(lua.run("return fx.Mode_A, fx.Mode_B, fx.DefaultMode, rawget(fx, 'DefaultMode')"), "0, 1, 1, nil");
}

} // namespace
