// A read provider that opens nothing: loaders fed through it find none of the files a document names.
#pragma once

#include "foundation/io.h"

namespace qv_test {

inline qv::Handle OpenNothing(const char *, bool) { return {}; }
inline void CloseNothing(qv::Handle) {}
inline bool IsNothing(const char *) { return false; }
inline const qv::ReadProvider kNoFiles = {OpenNothing, CloseNothing, IsNothing};

} // namespace qv_test
