/* Stands in for the script interface's embedded entries in the link check of an engine layer that installs
   the interface into its own Lua states: those entries live in the layer above every engine layer. */
typedef struct lua_State lua_State;
int qv_lua_create_quorvel(lua_State *L) { return 0; }
int qv_lua_bind_quorvel(lua_State *L, const char *name) { return 0; }
int qv_lua_copy_box(lua_State *from, int idx, lua_State *to) { return 0; }
