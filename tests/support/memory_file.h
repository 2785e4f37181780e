// Bytes served as a file through the reader tables: every name opens them (a handle on one Data over the
// bytes, which the caller keeps alive), and closing does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/io.h"

namespace qv_test {

inline qv::Data &ServedData() {
	static qv::Data data;
	return data;
}

inline void ServeBytes(const uint8_t *bytes, size_t size) { ServedData() = qv::Data(bytes, size); }
inline void ServeBytes(const std::vector<uint8_t> &bytes) { ServeBytes(bytes.data(), bytes.size()); }

inline qv::Handle OpenServed(const char *, bool) {
	ServedData().Rewind();
	return qv::DataReadHandle(ServedData());
}
inline void CloseServed(qv::Handle) {}
inline bool IsServed(const char *) { return true; }

// With qv::g_data_reader.
inline const qv::ReadProvider kServedBytes = {OpenServed, CloseServed, IsServed};

} // namespace qv_test
