#include "binding/runtime/names.h"

#include "binding/runtime/box.h"

namespace qv::bind {

lua_CFunction find_name(const NameTable &table, lua_State *L, int idx) {
	if (!lua_isstring(L, idx))
		return nullptr;
	size_t length = 0;
	const char *text = lua_tolstring(L, idx, &length);
	auto found = table.find(std::string_view(text, length));
	return found == table.end() ? nullptr : found->second;
}

KeyIndex::KeyIndex(const NameTable &getters, const NameTable &methods) {
	for (const auto &[name, getter] : getters)
		entries[name].getter = getter;
	for (const auto &[name, method] : methods)
		entries[name].method = method;
}

int index_names(lua_State *L, const KeyIndex &keys) {
	if (!lua_isstring(L, 2))
		return 0;
	size_t length = 0;
	const char *text = lua_tolstring(L, 2, &length);
	auto found = keys.entries.find(std::string_view(text, length));
	if (found == keys.entries.end())
		return 0;
	if (lua_CFunction getter = found->second.getter) {
		lua_settop(L, 1);
		return getter(L);
	}
	lua_pushcfunction(L, found->second.method);
	return 1;
}

int newindex_names(lua_State *L, const NameTable &setters) {
	if (lua_CFunction setter = find_name(setters, L, 2)) {
		lua_rotate(L, 2, -1);
		lua_settop(L, 2);
		setter(L);
	}
	return 0;
}

void register_class(lua_State *L, const ClassFrame &frame) {
	lua_createtable(L, 0, 0);
	lua_createtable(L, 0, 0);
	luaL_setfuncs(L, frame.class_meta, 0);
	lua_setmetatable(L, -2);
	lua_setfield(L, -2, frame.name);
	luaL_newmetatable(L, frame.name);
	if (frame.finalized) {
		lua_pushcfunction(L, wrapped_Object_gc);
		lua_setfield(L, -2, "__gc");
	}
	luaL_setfuncs(L, frame.instance_meta, 0);
	lua_pop(L, 1);
}

} // namespace qv::bind
