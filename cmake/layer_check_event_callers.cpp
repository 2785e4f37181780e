// Stands in for the embedded instance's script-event callers in the link check of an engine layer that raises
// script events: those callers live in the layer above every engine layer. The submission caller, which no
// engine layer calls, needs none.
#include "binding/event_callers.h"

int qv_lua_OnCollision(lua_State *, int, const qv::Node &, const qv::Node &, const std::vector<qv::Contact> &, bool *) {
	return 0;
}
int qv_lua_OnUpdate_NodeCtx(lua_State *, int, qv::Node &, qv::time_ns, bool *) { return 0; }
int qv_lua_OnAttachToNode(lua_State *, int, qv::Node &, bool *) { return 0; }
int qv_lua_OnDetachFromNode(lua_State *, int, qv::Node &, bool *) { return 0; }
int qv_lua_OnUpdate_SceneCtx(lua_State *, int, qv::Scene &, qv::time_ns, bool *) { return 0; }
int qv_lua_OnAttachToScene(lua_State *, int, qv::Scene &, bool *) { return 0; }
int qv_lua_OnDetachFromScene(lua_State *, int, qv::Scene &, bool *) { return 0; }
int qv_lua_OnDestroy(lua_State *, int, bool *) { return 0; }
