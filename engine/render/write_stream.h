// Little-endian writes of record fields through a writer table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/io.h"

namespace qv {

// True when every byte was written.
template <typename T>
requires std::is_integral_v<T>
bool WriteLE(const Writer &iw, const Handle &h, T value) {
	uint8_t bytes[sizeof(T)];
	for (size_t i = 0; i < sizeof(T); ++i)
		bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
	return iw.write(h, bytes, sizeof(T)) == sizeof(T);
}

// The float's bits, as IEEE 754 binary32.
inline bool WriteLE(const Writer &iw, const Handle &h, float value) {
	return WriteLE(iw, h, std::bit_cast<uint32_t>(value));
}

// Writes that remember whether every byte arrived; after the first short write nothing more is written, so a
// full disk ends the file instead of leaving a gap inside it.
struct WriteStream {
	const Writer &iw;
	const Handle &h;
	bool ok = true;

	WriteStream(const Writer &iw, const Handle &h) : iw(iw), h(h) {}

	void Bytes(const void *data, size_t n) {
		if (ok && n)
			ok = iw.write(h, data, n) == n;
	}
	template <typename T> void LE(T value) {
		if (ok)
			ok = WriteLE(iw, h, value);
	}
};

} // namespace qv
