// Waiting on the calling thread, for scripts.
#pragma once

#include <thread>

#include "foundation/time.h"

namespace qv::bind {

// Zero or a negative duration returns at once.
inline void Sleep(time_ns duration) { std::this_thread::sleep_for(time_to_chrono(duration)); }

} // namespace qv::bind
