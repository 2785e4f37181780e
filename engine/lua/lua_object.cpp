/*
 * Holds Lua values for C++ as references in the Lua registry, and converts, reads and assigns
 * them. Work that may raise, such as taking a reference, creating a string or running a
 * metamethod, goes through small C bodies run by RunProtected, so an error becomes a warning and
 * not a jump through C++ frames. Operands travel on the Lua stack, while names, indices and the
 * new reference travel in a Frame. LUA_NOREF marks an empty holder and LUA_REFNIL a held nil; Push
 * turns both into nil.
 */
#include "engine/lua/lua_object.h"

#include "foundation/format.h"
#include "foundation/log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace qv {

// Leaves the error value on the stack for the caller to pop. A number counts as no string here,
// because lua_tolstring would convert it in place and might allocate outside a protected call.
void WarnLuaError(lua_State *L) {
	const char *text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, nullptr) : "error object is not a string";
	warn(format("Lua VM error: %1").arg(text).c_str());
}

// Consumes the top `args` values whether or not the call succeeds, and leaves `results` values
// only on success, so callers have nothing to clean up after a failure.
bool RunProtected(lua_State *L, int args, int results, lua_CFunction body, void *frame) {
	if (!lua_checkstack(L, 2 + results)) {
		lua_pop(L, args);
		warn("Lua VM error: stack overflow");
		return false;
	}
	lua_pushcfunction(L, body);
	lua_pushlightuserdata(L, frame);
	// Moves the function and frame below the arguments. With args = 2, (table, value, body, frame)
	// becomes (body, frame, table, value), so the body finds the frame at index 1 and its operands
	// from index 2.
	lua_rotate(L, -(args + 2), 2);
	if (lua_pcall(L, args + 1, results, 0) == LUA_OK)
		return true;
	WarnLuaError(L);
	lua_pop(L, 1);
	return false;
}

namespace {

// What the bodies read and write: a name or text, a raw index and the reference taken.
struct Frame {
	const char *text = nullptr;
	size_t length = 0;
	lua_Integer index = 0;
	// Written only once luaL_ref has returned: if a body raises earlier, this stays LUA_NOREF and
	// the holder built from it is empty.
	int32_t ref = LUA_NOREF;
};

Frame *FrameOf(lua_State *L) { return static_cast<Frame *>(lua_touserdata(L, 1)); }

// Each body pushes or takes what it needs and refs the top value, when it makes one.
int RefTop(lua_State *L) {
	FrameOf(L)->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

int RefText(lua_State *L) {
	Frame *frame = FrameOf(L);
	lua_pushlstring(L, frame->text, frame->length);
	frame->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

int RefNewTable(lua_State *L) {
	lua_createtable(L, 0, 0);
	FrameOf(L)->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

// lua_getglobal may run an __index metamethod of the globals table, so even this read needs the
// protected call.
int RefGlobal(lua_State *L) {
	lua_getglobal(L, FrameOf(L)->text);
	FrameOf(L)->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

int RefField(lua_State *L) { // (frame, table)
	lua_getfield(L, 2, FrameOf(L)->text);
	FrameOf(L)->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	return 0;
}

int SetGlobalBody(lua_State *L) { // (frame, value)
	lua_setglobal(L, FrameOf(L)->text);
	return 0;
}

int SetRawBody(lua_State *L) { // (frame, table, value)
	lua_rawseti(L, 2, FrameOf(L)->index);
	return 0;
}

int SetFieldBody(lua_State *L) { // (frame, table, value)
	lua_setfield(L, 2, FrameOf(L)->text);
	return 0;
}

// A holder of the value on top of the stack, which it pops; empty when it cannot be held.
LuaObject Hold(lua_State *L) {
	Frame frame;
	RunProtected(L, 1, 0, RefTop, &frame);
	return LuaObject(L, frame.ref);
}

// A new reference of L to the value that o holds (o holds something).
int32_t Reference(lua_State *L, const LuaObject &o) {
	lua_rawgeti(o.L, LUA_REGISTRYINDEX, o.ref);
	Frame frame;
	RunProtected(L, 1, 0, RefTop, &frame);
	return frame.ref;
}

// The text Lua gives a number (lua_tolstring's form), made without converting the value in place, which
// allocates and may raise.
const char *NumberText(lua_State *L, int idx, char (&buffer)[48]) {
	if (lua_isinteger(L, idx)) {
		std::snprintf(buffer, sizeof(buffer), LUA_INTEGER_FMT, static_cast<LUAI_UACINT>(lua_tointegerx(L, idx, nullptr)));
		return buffer;
	}
	const int n = std::snprintf(buffer, sizeof(buffer), LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumberx(L, idx, nullptr)));
	bool looks_integral = true;
	for (int i = 0; i < n; ++i)
		if (buffer[i] != '-' && (buffer[i] < '0' || buffer[i] > '9'))
			looks_integral = false;
	// A float that printed as digits alone gets a fraction: 3.0 prints as "3" and becomes "3.0".
	// Text such as "1e+20" or "inf" has other characters and stays as it is.
	if (looks_integral && n + 2 < int(sizeof(buffer))) {
		buffer[n] = '.';
		buffer[n + 1] = '0';
		buffer[n + 2] = '\0';
	}
	return buffer;
}

} // namespace

LuaObject::LuaObject(const LuaObject &o) : L(o.L) {
	if (o.ref != LUA_NOREF)
		ref = Reference(L, o);
}

// Takes a second reference, so both holders can be cleared independently. The self check matters
// because Clear would release the very reference about to be copied. An empty source leaves this
// holder empty but still tied to its former state.
LuaObject &LuaObject::operator=(const LuaObject &o) {
	if (this == &o)
		return *this;
	Clear();
	if (o.ref != LUA_NOREF) {
		L = o.L;
		ref = Reference(L, o);
	}
	return *this;
}

LuaObject &LuaObject::operator=(LuaObject &&o) noexcept {
	if (this == &o)
		return *this;
	Clear();
	L = std::exchange(o.L, nullptr);
	ref = std::exchange(o.ref, LUA_NOREF);
	return *this;
}

// Resetting ref makes a second call harmless; L is kept. LUA_REFNIL needs no case of its own, as
// luaL_unref ignores negative references.
void LuaObject::Clear() {
	if (ref != LUA_NOREF) {
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
		ref = LUA_NOREF;
	}
}

// Pushes exactly one value onto L, which must not be null.
void LuaObject::Push() const {
	if (ref == LUA_NOREF || ref == LUA_REFNIL)
		lua_pushnil(L);
	else
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

LuaObject Pop(lua_State *L) { return Hold(L); }

LuaObject MakeLuaObj(lua_State *L, bool v) {
	lua_pushboolean(L, v);
	return Hold(L);
}

LuaObject MakeLuaObj(lua_State *L, int v) {
	lua_pushinteger(L, v);
	return Hold(L);
}

LuaObject MakeLuaObj(lua_State *L, float v) {
	lua_pushnumber(L, v);
	return Hold(L);
}

LuaObject MakeLuaObj(lua_State *L, const std::string &v) { return MakeLuaObj(L, v.c_str()); }

// The text ends at its first zero byte, also for the std::string overload, which passes c_str(). A
// null pointer gives a held nil.
LuaObject MakeLuaObj(lua_State *L, const char *v) {
	if (!v) {
		lua_pushnil(L);
		return Hold(L);
	}
	Frame frame;
	frame.text = v;
	frame.length = std::char_traits<char>::length(frame.text);
	RunProtected(L, 0, 0, RefText, &frame);
	return LuaObject(L, frame.ref);
}

bool LuaObjValue(const LuaObject &o, bool default_value) {
	o.Push();
	const bool v = lua_type(o.L, -1) == LUA_TBOOLEAN ? lua_toboolean(o.L, -1) != 0 : default_value;
	lua_pop(o.L, 1);
	return v;
}

// Only values stored as Lua integers count: the float 3.0 and the string "3" both give the
// default.
int LuaObjValue(const LuaObject &o, int default_value) {
	o.Push();
	const int v = lua_isinteger(o.L, -1) ? static_cast<int>(lua_tointegerx(o.L, -1, nullptr)) : default_value;
	lua_pop(o.L, 1);
	return v;
}

// lua_isnumber also accepts numeric strings, so "2.5" gives 2.5.
float LuaObjValue(const LuaObject &o, float default_value) {
	o.Push();
	const float v = lua_isnumber(o.L, -1) ? static_cast<float>(lua_tonumberx(o.L, -1, nullptr)) : default_value;
	lua_pop(o.L, 1);
	return v;
}

std::string LuaObjValue(const LuaObject &o, std::string default_value) {
	o.Push();
	char buffer[48];
	const int type = lua_type(o.L, -1);
	const char *text = type == LUA_TSTRING   ? lua_tolstring(o.L, -1, nullptr)
	                   : type == LUA_TNUMBER ? NumberText(o.L, -1, buffer)
	                                         : nullptr;
	// Copied before the pop, since Lua may collect the string once it is off the stack.
	if (text)
		default_value.assign(text);
	lua_pop(o.L, 1);
	return default_value;
}

std::string LuaObjValue(const LuaObject &o, const char *default_value) {
	return LuaObjValue(o, std::string(default_value ? default_value : ""));
}

LuaObject Get(lua_State *L, const std::string &name) {
	Frame frame;
	frame.text = name.c_str();
	RunProtected(L, 0, 0, RefGlobal, &frame);
	return LuaObject(L, frame.ref);
}

namespace {

// Whether o can be used: it belongs to a state. Raw reads and writes need a table besides.
bool Usable(const LuaObject &o) {
	if (o.L)
		return true;
	warn("Lua VM error: a Lua object that belongs to no state");
	return false;
}

// On success the table stays on its state's stack for the caller to consume; on failure nothing is
// left there.
bool PushTable(const LuaObject &table) {
	if (!Usable(table))
		return false;
	table.Push();
	if (lua_type(table.L, -1) == LUA_TTABLE)
		return true;
	lua_pop(table.L, 1);
	warn("Lua VM error: a raw read or write of a value that is no table");
	return false;
}

} // namespace

LuaObject Get(const LuaObject &table, int index) {
	if (!PushTable(table))
		return LuaObject(table.L, LUA_NOREF);
	lua_rawgeti(table.L, -1, index);
	lua_remove(table.L, -2);
	return Hold(table.L);
}

// An ordinary read that honours __index, so the value need not be a table. Indexing one that does
// not allow it raises inside the protected call and gives an empty holder.
LuaObject Get(const LuaObject &table, const std::string &key) {
	if (!Usable(table))
		return LuaObject();
	Frame frame;
	frame.text = key.c_str();
	table.Push();
	RunProtected(table.L, 1, 0, RefField, &frame);
	return LuaObject(table.L, frame.ref);
}

void Set(const std::string &name, const LuaObject &value) {
	if (!Usable(value))
		return;
	Frame frame;
	frame.text = name.c_str();
	value.Push();
	RunProtected(value.L, 1, 0, SetGlobalBody, &frame);
}

// The value must belong to the table's lua_State: it is pushed on its own stack, while the call
// takes both operands from the table's. Assigning nil removes the entry.
void Set(const LuaObject &table, int index, const LuaObject &value) {
	if (!PushTable(table))
		return;
	Frame frame;
	frame.index = index;
	value.Push();
	RunProtected(table.L, 2, 0, SetRawBody, &frame);
}

void Set(const LuaObject &table, const std::string &key, const LuaObject &value) {
	if (!Usable(table))
		return;
	Frame frame;
	frame.text = key.c_str();
	table.Push();
	value.Push();
	RunProtected(table.L, 2, 0, SetFieldBody, &frame);
}

LuaObject CreateNil(lua_State *L) { return LuaObject(L, LUA_REFNIL); }

LuaObject CreateTable(lua_State *L) {
	Frame frame;
	RunProtected(L, 0, 0, RefNewTable, &frame);
	return LuaObject(L, frame.ref);
}

// A nil metatable removes the current one. Both holders must share one lua_State, as the type
// check and the pops use only the object's stack.
void SetMetatable(const LuaObject &object, const LuaObject &metatable) {
	if (!Usable(object))
		return;
	object.Push();
	metatable.Push();
	if (lua_type(object.L, -1) != LUA_TTABLE && lua_type(object.L, -1) != LUA_TNIL) {
		lua_pop(object.L, 2);
		warn("Lua VM error: a metatable that is no table");
		return;
	}
	lua_setmetatable(object.L, -2);
	lua_pop(object.L, 1);
}

} // namespace qv
