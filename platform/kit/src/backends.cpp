// The back ends the kit can run on, in order of preference for the default choice.
#include "platform/kit/src/backends.h"

namespace qv::kit {

std::vector<const Backend *> Backends() { return {&GlBackend(), &NoopBackend()}; }

} // namespace qv::kit
