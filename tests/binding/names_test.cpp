// The hash index of names the boxes, class tables and module table read their keys through.
#include "binding/runtime/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int getter(lua_State *) { return 1; }
int other_getter(lua_State *) { return 2; }
int method(lua_State *) { return 3; }

TEST(KeyIndex, FindsEveryNameAndNothingElse) {
	qv::bind::NameTable getters, methods;
	// Names that share length, first, middle and last byte land in one slot and are told apart by their bytes.
	const char *colliding[] = {"aXbXc", "aYbYc", "aZbZc", "a_b_c"};
	for (const char *name : colliding)
		getters[name] = getter;
	for (int i = 0; i < 200; ++i)
		methods["Method" + std::to_string(i)] = method;
	getters["x"] = other_getter;
	methods["x"] = method; // a getter wins over a method of the same name
	methods["Set"] = method;
	const qv::bind::KeyIndex keys(getters, methods);

	const auto find = [&](const std::string &name) { return qv::bind::find_key(keys, name.data(), name.size()); };
	for (const char *name : colliding) {
		const auto *entry = find(name);
		ASSERT_NE(entry, nullptr) << name;
		EXPECT_EQ(entry->name, name);
		EXPECT_EQ(entry->accessor, getter);
		EXPECT_EQ(entry->method, nullptr);
	}
	for (int i = 0; i < 200; ++i)
		EXPECT_EQ(find("Method" + std::to_string(i))->method, method) << i;
	EXPECT_EQ(find("x")->accessor, other_getter);
	EXPECT_EQ(find("x")->method, method);
	for (const std::string absent : {"", "y", "aQbQc", "aXbX", "aXbXcd", "Se", "Sets", "set", "Method200", "Method"})
		EXPECT_EQ(find(absent), nullptr) << absent;
	// A key with a zero byte is compared by its whole length.
	EXPECT_EQ(find(std::string("x\0", 2)), nullptr);
}

TEST(KeyIndex, AnEmptyIndexFindsNothing) {
	const qv::bind::KeyIndex keys({});
	EXPECT_EQ(qv::bind::find_key(keys, "", 0), nullptr);
	EXPECT_EQ(qv::bind::find_key(keys, "x", 1), nullptr);
}

} // namespace
