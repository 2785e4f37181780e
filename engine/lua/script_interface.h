// What engine code needs of the script interface it installs in the Lua states it makes: the module table,
// boxes copied between states and the callers of script events. The interface sits above every engine layer
// and fills this table when the library loads; engine code reaches it only through GetScriptInterface.
// Until it is filled each entry fails as a state without the interface does: making the module raises a Lua
// error, a box does not cross and an event call gives LUA_ERRRUN with an error value, so callers warn and go on.
#pragma once

#include "foundation/time.h"

#include <lua.hpp>

#include <vector>

namespace qv {

struct Node;
class Scene;
struct Contact;

struct ScriptInterface {
	// Fills the interface's registries and leaves a new module table on top of the stack. Returns 1.
	int (*create_module)(lua_State *L);
	// As create_module, then stores the table in the global `name`; the stack is as before. Returns 1.
	int (*bind_module)(lua_State *L, const char *name);
	// Pushes onto `to` a new box owning a copy of the object in the box at idx of `from`. 1: pushed; 0: no box
	// of a bound type (or its object is gone), nothing pushed; -1: the copy raised in `to` and the error value
	// is pushed in its place. `to` needs room for three values.
	int (*copy_box)(lua_State *from, int idx, lua_State *to);

	// The event callers: each moves the function at function_index to the top (-1: it is there), pushes the
	// event's arguments and makes one protected call. The status comes back and, when ok is not null, *ok
	// tells whether it is 0; after a failure the error value is left on top.
	int (*on_collision)(lua_State *L, int function_index, const Node &node, const Node &other,
	                    const std::vector<Contact> &contacts, bool *ok);
	int (*on_update_node)(lua_State *L, int function_index, Node &node, time_ns dt, bool *ok);
	int (*on_attach_to_node)(lua_State *L, int function_index, Node &node, bool *ok);
	int (*on_detach_from_node)(lua_State *L, int function_index, Node &node, bool *ok);
	int (*on_update_scene)(lua_State *L, int function_index, Scene &scene, time_ns dt, bool *ok);
	int (*on_attach_to_scene)(lua_State *L, int function_index, Scene &scene, bool *ok);
	int (*on_detach_from_scene)(lua_State *L, int function_index, Scene &scene, bool *ok);
	int (*on_destroy)(lua_State *L, int function_index, bool *ok);
};

// The installed interface, or the failing one while none is.
const ScriptInterface &GetScriptInterface();
// Installs the interface (kept by address, so it must outlive its use); null puts the failing one back.
void SetScriptInterface(const ScriptInterface *script_interface);

} // namespace qv
