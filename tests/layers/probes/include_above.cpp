/*
 * Includes an engine audio header, probing the reach into a higher layer.
 */
#include "engine/audio/audio.h"

void layer_probe_above() {}
