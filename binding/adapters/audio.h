// Audio calls whose script arguments the engine cannot take as they come.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/audio/audio.h"

namespace qv::bind {

// Raw samples at an address a script gives as an integer. Any integer can arrive, so the bytes are copied
// through a read that reports memory it cannot read instead of faulting: SND_Invalid for such a range, as for
// a null address, an empty or partial frame, a size past what one buffer takes or an unknown format.
SoundRef LoadLPCMSound(intptr_t ptr, size_t size, AudioFrameFormat format);

} // namespace qv::bind
