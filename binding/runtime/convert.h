// Conversions between Lua values and engine scalars, strings, opaque pointers and sequences.
// Checks never raise; conversions trust a value that passed its check.
#pragma once

#include "binding/runtime/box.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace qv::bind {

// Booleans: only true and false pass (nil is refused).
inline bool check_bool(lua_State *L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
inline bool to_bool(lua_State *L, int idx) { return lua_toboolean(L, idx) != 0; }
inline void push_bool(lua_State *L, bool v) { lua_pushboolean(L, v); }

// Integers and enumerations: only the integer subtype passes (lua_isinteger: 2.0 and "2" are refused); the
// value is cut to the engine type's width without a range check. An enumeration needs a fixed underlying
// type, so that every such value is one of its values (outside its range, one without is undefined).
template <class T>
concept fixed_enum = std::is_enum_v<T> && requires { T{std::underlying_type_t<T>{}}; };

template <class T> T to_integer(lua_State *L, int idx) {
	const lua_Integer v = lua_tointegerx(L, idx, nullptr);
	if constexpr (std::is_enum_v<T>) {
		static_assert(fixed_enum<T>, "a bound enumeration needs a fixed underlying type, such as enum E : int");
		return static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
	} else {
		return static_cast<T>(v);
	}
}

// Signed types sign-extend, unsigned ones zero-extend; a 64-bit unsigned value keeps its bit pattern.
template <class T> void push_integer(lua_State *L, T v) {
	if constexpr (std::is_enum_v<T>)
		lua_pushinteger(L, static_cast<lua_Integer>(static_cast<std::underlying_type_t<T>>(v)));
	else
		lua_pushinteger(L, static_cast<lua_Integer>(v));
}

// Floating point: any number and any string that converts to one (lua_isnumber).
template <class T> T to_number(lua_State *L, int idx) { return static_cast<T>(lua_tonumberx(L, idx, nullptr)); }
inline void push_number(lua_State *L, double v) { lua_pushnumber(L, v); }

// const char*: strings and numbers (lua_isstring; a number in its Lua text form). The text is copied up to
// its first NUL into storage that the wrapper owns for the call.
struct storage_const_char_ptr {
	std::string text;
};

inline const char *to_const_char_ptr(lua_State *L, int idx, storage_const_char_ptr &storage) {
	const char *text = lua_tolstring(L, idx, nullptr);
	storage.text.assign(text ? text : "");
	return storage.text.c_str();
}

inline void push_const_char_ptr(lua_State *L, const char *text) {
	if (text)
		lua_pushstring(L, text);
	else
		lua_pushnil(L);
}

// std::string: strings only (numbers are refused); bytes after an embedded NUL are dropped both ways.
inline bool check_string(lua_State *L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }

inline void to_string(lua_State *L, int idx, std::string &out) {
	const char *text = lua_tolstring(L, idx, nullptr);
	out.assign(text ? text : "");
}

inline void push_string(lua_State *L, const std::string &s) { lua_pushstring(L, s.c_str()); }

// Opaque pointers travel as integer addresses; a box of the pointer's own tag is accepted too.
inline bool check_pointer(lua_State *L, int idx, uint32_t tag) { return lua_isinteger(L, idx) || is_box(L, idx, tag); }

// Leaves out alone for a value that is neither an integer nor a userdata.
inline void to_pointer(lua_State *L, int idx, uint32_t tag, void **out) {
	if (lua_isinteger(L, idx))
		*out = reinterpret_cast<void *>(static_cast<intptr_t>(lua_tointegerx(L, idx, nullptr)));
	else if (lua_type(L, idx) == LUA_TUSERDATA)
		*out = box_object(L, idx, tag);
}

inline void push_pointer(lua_State *L, const void *p) {
	lua_pushinteger(L, static_cast<lua_Integer>(reinterpret_cast<intptr_t>(p)));
}

// Module function results and list elements: a null handle is nil, not the address 0.
inline void push_pointer_or_nil(lua_State *L, const void *p) {
	if (p)
		push_pointer(L, p);
	else
		lua_pushnil(L);
}

// Sequences: a table whose every value, under any key, passes the element check. The stack is left as found.
template <class Check> bool check_sequence(lua_State *L, int idx, Check check_value) {
	if (lua_type(L, idx) != LUA_TTABLE)
		return false;
	idx = lua_absindex(L, idx);
	lua_pushnil(L);
	while (lua_next(L, idx)) {
		if (!check_value(L, -1)) {
			lua_pop(L, 2);
			return false;
		}
		lua_pop(L, 1);
	}
	return true;
}

// Whether the table at idx holds a value at every index 1 .. n, n its raw length: the test of the sequences
// whose holes are refused rather than read as default elements. The stack is left as found.
inline bool has_no_holes(lua_State *L, int idx) {
	idx = lua_absindex(L, idx);
	const lua_Unsigned n = lua_rawlen(L, idx);
	for (lua_Unsigned i = 1; i <= n; ++i) {
		const bool present = lua_rawgeti(L, idx, static_cast<lua_Integer>(i)) != LUA_TNIL;
		lua_pop(L, 1);
		if (!present)
			return false;
	}
	return true;
}

enum Holes : bool { DefaultHoles = false, ConvertHoles = true };

// Fills out with t[1] .. t[n], n the raw length, read raw one at a time so the stack never grows.
// A hole inside the length (the check only saw present values) gives a default element, or is converted as
// the nil it is for an element that takes any value.
template <class E, class Convert>
void to_vector(lua_State *L, int idx, std::vector<E> &out, Convert convert, Holes holes = DefaultHoles) {
	idx = lua_absindex(L, idx);
	const size_t n = lua_rawlen(L, idx);
	out.resize(n);
	for (size_t i = 0; i < n; ++i) {
		if (lua_rawgeti(L, idx, static_cast<lua_Integer>(i + 1)) == LUA_TNIL && !holes)
			out[i] = E();
		else
			convert(L, -1, out[i]);
		lua_pop(L, 1);
	}
}

// A new table holding a copy of every element at keys 1 .. n, sized for them: a nil element leaves a hole that
// the length operator does not stop at.
template <class E, class Push> void push_vector(lua_State *L, const std::vector<E> &v, Push push) {
	lua_createtable(L, v.size() < size_t(INT32_MAX) ? int(v.size()) : INT32_MAX, 0);
	for (size_t i = 0; i < v.size(); ++i) {
		push(L, v[i]);
		lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
	}
}

} // namespace qv::bind
