// Builds the event callers of the module instance, named gen_.
#define QV_BIND_PREFIX gen_
#include "binding/event_callers.inc"
