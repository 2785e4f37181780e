// Scripts on the render tests' fixture: the module open as the global qv, the fixture's window as the global
// window, the start-up log dropped.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "binding/bind_Lua.h"
#include "engine/render/render_fixture.h"
#include "lua_harness.h"

struct RenderScripts : RenderTest {
	qv_test::LuaState lua;

	void SetUp() override {
		RenderTest::SetUp();
		lua.open("qv", luaopen_quorvel);
		lua.set_address("window", window);
		log.lines.clear();
	}
	void TearDown() override {
		lua.close();
		RenderTest::TearDown();
	}
	// The object of the box in the global name, null when it is no box of that class.
	template <class T> T *global(const char *name, bool (*check)(lua_State *, int), void (*to_c)(lua_State *, int, void *)) {
		return qv_test::GlobalBox<T>(lua.L, name, check, to_c);
	}
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
};
