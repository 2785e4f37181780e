// Per-class name tables and the key dispatch of class tables, boxes and the module table.
#pragma once

#include <lua.hpp>

#include <map>
#include <string>
#include <string_view>

namespace qv::bind {

// The standard byte-wise string order, compared inline: names are short and a call to memcmp per step
// costs more than the comparison itself.
struct NameLess {
	using is_transparent = void;
	static bool less(std::string_view a, std::string_view b) {
		const size_t n = a.size() < b.size() ? a.size() : b.size();
		for (size_t i = 0; i < n; ++i)
			if (a[i] != b[i])
				return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
		return a.size() < b.size();
	}
	bool operator()(std::string_view a, std::string_view b) const { return less(a, b); }
};

// Member, method, constant or module-variable name to its wrapper; built at library load, read-only after.
using NameTable = std::map<std::string, lua_CFunction, NameLess>;

// The wrapper registered under the text of the key at idx (a number key is looked up as its text), or null
// for a key that is neither a string nor a number or a name the table does not hold.
lua_CFunction find_name(const NameTable &table, lua_State *L, int idx);

// The getter and method tables of one side of a class (its boxes, or its class table) merged for reading, so
// that a read costs one search: a getter wins over a method of the same name, as searching the getters
// first would have it. Built at library load from the two tables.
struct KeyIndex {
	struct Entry {
		lua_CFunction getter = nullptr;
		lua_CFunction method = nullptr;
	};
	std::map<std::string, Entry, NameLess> entries;
	KeyIndex(const NameTable &getters, const NameTable &methods = {});
};

// __index of a class table or a box (stack: table or box, key): a getter's value, a method as a C function
// without upvalues, or nothing.
int index_names(lua_State *L, const KeyIndex &keys);

// __newindex (stack: table or box, key, value): calls the setter with (table or box, value); anything
// else is dropped without an error.
int newindex_names(lua_State *L, const NameTable &setters);

// One bound class as the module entry registers it.
struct ClassFrame {
	const char *name;
	const luaL_Reg *class_meta;
	const luaL_Reg *instance_meta;
	bool finalized; // the boxes' metatable has __gc = wrapped_Object_gc
};

// Stores a new empty class table, with a metatable filled from class_meta, under the class's name in the table
// on top of the stack, then fills the registry metatable of that name (created when missing) with __gc when the
// class is finalized and the entries of instance_meta.
void register_class(lua_State *L, const ClassFrame &frame);

} // namespace qv::bind
