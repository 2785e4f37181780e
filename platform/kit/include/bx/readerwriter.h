// The kit's writer interface.
#pragma once
#include <bx/bx.h>

namespace bx {

struct WriterI {
	virtual ~WriterI() = default;
	// Returns the number of bytes written; a short count also sets err.
	virtual int32_t write(const void *data, int32_t size, Error *err) = 0;
};

inline int32_t write(WriterI *writer, const void *data, int32_t size, Error *err = nullptr) {
	return writer->write(data, size, err);
}

} // namespace bx
