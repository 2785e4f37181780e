/*
 * Returns the texts from build_info_values.h as they stand; nothing is computed or read at run
 * time.
 */
#include "foundation/build_info.h"

#include "foundation/build_info_values.h"

namespace qv {

const char *get_version_string() { return QV_VERSION_STRING; }
const char *get_build_sha() { return QV_BUILD_SHA; }
const char *get_host_string() { return QV_HOST_STRING; }
const char *get_target_string() { return QV_TARGET_STRING; }

} // namespace qv
