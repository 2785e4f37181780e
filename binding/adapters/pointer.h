// Integers as script pointer values.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::bind {

// The address itself, or none for 0: scripts test a missing pointer against nil.
inline std::optional<intptr_t> int_to_VoidPointer(intptr_t ptr) {
	return ptr ? std::optional<intptr_t>(ptr) : std::nullopt;
}

} // namespace qv::bind
