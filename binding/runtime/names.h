// Per-class name tables and the key dispatch of class tables, boxes and the module table.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr luaL_Reg no_names[] = {{nullptr, nullptr}};

// The table of the (name, wrapper) pairs of entries, which ends with a null name, inserted in order: a name
// already present keeps its first wrapper.
NameTable name_table(const luaL_Reg *entries);

// Name tables merged for reading, as a hash index built at library load: a lookup hashes the key's length and
// three of its bytes and compares the bytes of the one or two names found there. An index for reading merges
// the getters and methods of one side of a class (its boxes, or its class table), so that a read costs one
// search: a getter wins over a method of the same name, as searching the getters first would have it. An
// index for writing holds the setters as accessors.
struct KeyIndex {
	struct Entry {
		std::string name;
		lua_CFunction accessor = nullptr; // the getter, or the setter
		lua_CFunction method = nullptr;
	};
	std::vector<Entry> entries;
	std::vector<int32_t> slots; // the entry hashed to each slot, -1 for none; a power of two of them
	explicit KeyIndex(const NameTable &accessors, const NameTable &methods = {});
};

// The entry of the name text[0, length), or null.
const KeyIndex::Entry *find_key(const KeyIndex &keys, const char *text, size_t length);

// __index of a class table or a box (stack: table or box, key; a number key is looked up as its text): a
// getter's value, a method as a C function without upvalues, or nothing. A getter reads the table or box at
// index 1 and pushes one value.
int index_names(lua_State *L, const KeyIndex &keys);

// __newindex (stack: table or box, key, value): calls the setter with (table or box, value); anything
// else is dropped without an error.
int newindex_names(lua_State *L, const KeyIndex &setters);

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
