#include "engine/lua/script_interface.h"

namespace qv {

namespace {

constexpr const char *missing_text = "no script interface is installed in this library";

int RaiseMissing(lua_State *L) { return luaL_error(L, "%s", missing_text); }

int CreateMissing(lua_State *L) { return RaiseMissing(L); }
int BindMissing(lua_State *L, const char *) { return RaiseMissing(L); }
int CopyMissing(lua_State *, int, lua_State *) { return 0; }

// Takes the event function off the stack and leaves the error value in its place, as a failed call does.
int RefuseEvent(lua_State *L, int function_index, bool *ok) {
	if (ok)
		*ok = false;
	lua_remove(L, function_index);
	lua_pushstring(L, missing_text);
	return LUA_ERRRUN;
}

int CollisionMissing(lua_State *L, int f, const Node &, const Node &, const std::vector<Contact> &, bool *ok) {
	return RefuseEvent(L, f, ok);
}
int NodeTimeMissing(lua_State *L, int f, Node &, time_ns, bool *ok) { return RefuseEvent(L, f, ok); }
int NodeMissing(lua_State *L, int f, Node &, bool *ok) { return RefuseEvent(L, f, ok); }
int SceneTimeMissing(lua_State *L, int f, Scene &, time_ns, bool *ok) { return RefuseEvent(L, f, ok); }
int SceneMissing(lua_State *L, int f, Scene &, bool *ok) { return RefuseEvent(L, f, ok); }
int PlainMissing(lua_State *L, int f, bool *ok) { return RefuseEvent(L, f, ok); }

constexpr ScriptInterface missing_interface{CreateMissing,   BindMissing,  CopyMissing, CollisionMissing,
                                            NodeTimeMissing, NodeMissing,  NodeMissing, SceneTimeMissing,
                                            SceneMissing,    SceneMissing, PlainMissing};

// Constant-initialised, so the interface's registration at library load finds it whatever the order of
// static initialisation.
const ScriptInterface *installed = &missing_interface;

} // namespace

const ScriptInterface &GetScriptInterface() { return *installed; }

void SetScriptInterface(const ScriptInterface *script_interface) {
	installed = script_interface ? script_interface : &missing_interface;
}

} // namespace qv
