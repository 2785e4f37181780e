#pragma once
#include "platform/kit/src/backend.h"

#include <vector>

namespace qv::kit {

// Every back end of this build, most preferred first.
std::vector<const Backend *> Backends();

} // namespace qv::kit
