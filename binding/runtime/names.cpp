/*
 * Builds a hash index from a class's getters and methods, answers script reads and writes of names
 * through it, and registers the class's tables in Lua. Null-terminated lists become name tables,
 * and a KeyIndex merges these into one entry per name. index_names and newindex_names both search
 * it with find_key, then call or push the wrapper they find. Building and searching must share the
 * same hash and probe step, or stored names would not be found.
 */
#include "binding/runtime/names.h"

#include "binding/runtime/box.h"

namespace qv::bind {

namespace {

// The length and the first, middle and last bytes tell the names of one class apart almost always; the
// comparison after the probe makes the answer exact.
uint32_t hash_name(const char *text, size_t length) {
	if (length == 0)
		return 0;
	const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(text[i])); };
	uint32_t h = uint32_t(length) * 0x9E3779B1u;
	// A one-byte name reads byte 0 three times; "name" mixes bytes 0, 2 and 3.
	h ^= byte(0) * 0x85EBCA77u;
	h ^= byte(length / 2) * 0xC2B2AE3Du;
	h ^= byte(length - 1) * 0x27D4EB2Fu;
	return h ^ (h >> 15);
}

bool same_name(const std::string &name, const char *text, size_t length) {
	if (name.size() != length)
		return false;
	for (size_t i = 0; i < length; ++i)
		if (name[i] != text[i])
			return false;
	return true;
}

} // namespace

NameTable name_table(const luaL_Reg *entries) {
	NameTable table;
	for (; entries->name; ++entries)
		table.emplace(entries->name, entries->func);
	return table;
}

KeyIndex::KeyIndex(const NameTable &accessors, const NameTable &methods) {
	std::map<std::string, Entry, NameLess> merged;
	for (const auto &[name, accessor] : accessors)
		merged[name].accessor = accessor;
	for (const auto &[name, method] : methods)
		merged[name].method = method;
	size_t size = 4;
	// At most a quarter of the slots fill, so every probe reaches a -1 and ends: 3 names need 12
	// slots and get 16.
	while (size < merged.size() * 4)
		size *= 2;
	slots.assign(size, -1);
	for (auto &[name, entry] : merged) {
		entry.name = name;
		size_t slot = hash_name(name.data(), name.size()) & (size - 1);
		while (slots[slot] >= 0)
			slot = (slot + 1) & (size - 1);
		slots[slot] = int32_t(entries.size());
		entries.push_back(entry);
	}
}

const KeyIndex::Entry *find_key(const KeyIndex &keys, const char *text, size_t length) {
	const size_t mask = keys.slots.size() - 1;
	for (size_t slot = hash_name(text, length) & mask;; slot = (slot + 1) & mask) {
		const int32_t found = keys.slots[slot];
		if (found < 0)
			return nullptr;
		const KeyIndex::Entry &entry = keys.entries[size_t(found)];
		if (same_name(entry.name, text, length))
			return &entry;
	}
}

int index_names(lua_State *L, const KeyIndex &keys) {
	size_t length = 0;
	const char *text = lua_tolstring(L, 2, &length);
	if (!text)
		return 0;
	const KeyIndex::Entry *found = find_key(keys, text, length);
	if (!found)
		return 0;
	if (found->accessor)
		return found->accessor(L);
	lua_pushcfunction(L, found->method);
	return 1;
}

int newindex_names(lua_State *L, const KeyIndex &setters) {
	size_t length = 0;
	const char *text = lua_tolstring(L, 2, &length);
	const KeyIndex::Entry *found = text ? find_key(setters, text, length) : nullptr;
	if (found && found->accessor) {
		// Turns (table, key, value) into (table, value, key); the settop then drops the key,
		// leaving the setter its two arguments.
		lua_rotate(L, 2, -1);
		lua_settop(L, 2);
		found->accessor(L);
	}
	return 0;
}

void register_class(lua_State *L, const ClassFrame &frame) {
	lua_createtable(L, 0, 0);
	lua_createtable(L, 0, 0);
	luaL_setfuncs(L, frame.class_meta, 0);
	lua_setmetatable(L, -2);
	lua_setfield(L, -2, frame.name);
	// A metatable already registered under this name is reused. instance_meta is applied after
	// __gc, so a __gc entry of its own would win.
	luaL_newmetatable(L, frame.name);
	if (frame.finalized) {
		lua_pushcfunction(L, wrapped_Object_gc);
		lua_setfield(L, -2, "__gc");
	}
	luaL_setfuncs(L, frame.instance_meta, 0);
	lua_pop(L, 1);
}

} // namespace qv::bind
