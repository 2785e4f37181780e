/*
 * Includes the foundation's log header and calls it, probing the downward direction.
 */
#include "foundation/log.h"

void layer_probe_below() { qv::log("probe"); }
