// A writer table over memory that keeps what it is given up to a set number of bytes and comes up short after
// them, as a full disk does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/io.h"

namespace qv_test {

struct ShortWriter {
	size_t room = std::numeric_limits<size_t>::max();
	std::vector<uint8_t> written;
	size_t calls = 0;
};

inline ShortWriter &short_writer_of(qv::Handle h) { return *reinterpret_cast<ShortWriter *>(uintptr_t(h.value)); }

inline size_t ShortWrite(qv::Handle h, const void *data, size_t n) {
	ShortWriter &writer = short_writer_of(h);
	++writer.calls;
	const size_t take = std::min(n, writer.room - std::min(writer.room, writer.written.size()));
	const auto *bytes = static_cast<const uint8_t *>(data);
	writer.written.insert(writer.written.end(), bytes, bytes + take);
	return take;
}
inline bool ShortSeek(qv::Handle, ptrdiff_t, qv::SeekMode) { return false; }
inline size_t ShortTell(qv::Handle h) { return short_writer_of(h).written.size(); }
inline bool ShortIsValid(qv::Handle h) { return h.value != 0; }

inline const qv::Writer kShortWriter = {ShortWrite, ShortSeek, ShortTell, ShortIsValid};

inline qv::Handle ShortWriterHandle(ShortWriter &writer) {
	qv::Handle h;
	h.value = reinterpret_cast<uintptr_t>(&writer);
	return h;
}

} // namespace qv_test
