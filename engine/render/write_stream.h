// Little-endian writes of record fields through a writer table; the writer's results are not checked.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/io.h"

namespace qv {

template <typename T>
requires std::is_integral_v<T>
void WriteLE(const Writer &iw, const Handle &h, T value) {
	uint8_t bytes[sizeof(T)];
	for (size_t i = 0; i < sizeof(T); ++i)
		bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
	iw.write(h, bytes, sizeof(T));
}

// The float's bits, as IEEE 754 binary32.
inline void WriteLE(const Writer &iw, const Handle &h, float value) { WriteLE(iw, h, std::bit_cast<uint32_t>(value)); }

} // namespace qv
