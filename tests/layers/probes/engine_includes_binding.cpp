/*
 * Includes a script-interface header from engine code, probing that layer boundary.
 */
#include "binding/embedded.h"

void layer_probe_engine_includes_binding() {}
