// Fuzz targets feed damaged input on purpose: the warnings it earns would only drown the fuzzer's output.
#pragma once
#include "foundation/log.h"

namespace qv_fuzz {

inline void SilenceLog() {
	qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
}

} // namespace qv_fuzz
