// Builds the event callers of the embedded instance, named qv_lua_.
#define QV_BIND_PREFIX qv_lua_
#include "binding/event_callers.inc"
