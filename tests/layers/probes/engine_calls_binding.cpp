// An engine layer's view of a script-interface entry it must not reach: declared by hand, so only the link
// can refuse.
struct lua_State;
extern "C" int qv_lua_bind_quorvel(lua_State *L, const char *name);

int layer_probe_engine_calls_binding(lua_State *L) { return qv_lua_bind_quorvel(L, "qv"); }
