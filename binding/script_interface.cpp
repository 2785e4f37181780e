// Installs the embedded instance as the script interface of the engine's own Lua states when the library loads.
#include "engine/lua/script_interface.h"

#include "binding/embedded.h"
#include "binding/event_callers.h"

namespace {

constexpr qv::ScriptInterface embedded_interface{
    qv_lua_create_quorvel,   qv_lua_bind_quorvel,      qv_lua_copy_box,         qv_lua_OnCollision,
    qv_lua_OnUpdate_NodeCtx, qv_lua_OnAttachToNode,    qv_lua_OnDetachFromNode, qv_lua_OnUpdate_SceneCtx,
    qv_lua_OnAttachToScene,  qv_lua_OnDetachFromScene, qv_lua_OnDestroy};

const bool installed = (qv::SetScriptInterface(&embedded_interface), true);

} // namespace
