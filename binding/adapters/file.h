// Binary values read and written through a File in the platform's byte order (little-endian here): one Read or
// Write of the value's width each. A short read leaves the missing bytes 0; IsEOF tells the end.
#pragma once

#include "foundation/file.h"

#include <cstdint>

namespace qv::bind {

template <typename T> T read_value(File file) {
	T value{};
	Read(file, &value, sizeof(value));
	return value;
}
template <typename T> bool write_value(File file, T value) { return Write(file, &value, sizeof(value)) == sizeof(value); }

inline uint8_t ReadUInt8(File file) { return read_value<uint8_t>(file); }
inline uint16_t ReadUInt16(File file) { return read_value<uint16_t>(file); }
inline uint32_t ReadUInt32(File file) { return read_value<uint32_t>(file); }
inline float ReadFloat(File file) { return read_value<float>(file); }
inline bool WriteUInt8(File file, uint8_t value) { return write_value(file, value); }
inline bool WriteUInt16(File file, uint16_t value) { return write_value(file, value); }
inline bool WriteUInt32(File file, uint32_t value) { return write_value(file, value); }
inline bool WriteFloat(File file, float value) { return write_value(file, value); }

} // namespace qv::bind
