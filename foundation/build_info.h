// What was built: static texts fixed when the library was built.
#pragma once

namespace qv {

const char *get_version_string(); // "3.3.1"
const char *get_build_sha();      // the source revision, or "unknown" when built outside a git checkout
const char *get_host_string();    // the platform the build ran on, as "linux-x86_64"
const char *get_target_string();  // the platform built for

} // namespace qv
