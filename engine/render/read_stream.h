// Little-endian reads of outside data through a reader table, never past the bytes the handle holds: a read
// that the remaining bytes cannot satisfy fails before anything is read or allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/io.h"

namespace qv {

// The bytes from the handle's position to its end.
inline size_t BytesLeft(const Reader &ir, const Handle &h) {
	const size_t size = ir.size(h), at = ir.tell(h);
	return at < size ? size - at : 0;
}

struct ReadStream {
	const Reader &ir;
	const Handle &h;
	size_t left; // bytes not read yet

	ReadStream(const Reader &ir, const Handle &h) : ir(ir), h(h), left(BytesLeft(ir, h)) {}

	bool Take(void *out, size_t n) {
		if (n > left)
			return false;
		const size_t got = ir.read(h, out, n);
		left -= got < left ? got : left;
		return got == n;
	}
	bool U8(uint8_t &v) { return Take(&v, 1); }
	bool U16(uint16_t &v) {
		uint8_t b[2];
		if (!Take(b, 2))
			return false;
		v = uint16_t(b[0] | b[1] << 8);
		return true;
	}
	bool U32(uint32_t &v) {
		uint8_t b[4];
		if (!Take(b, 4))
			return false;
		v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
		return true;
	}
	bool F32(float &v) {
		uint32_t bits;
		if (!U32(bits))
			return false;
		std::memcpy(&v, &bits, 4);
		return true;
	}
	bool U64(uint64_t &v) {
		uint32_t low, high;
		if (!U32(low) || !U32(high))
			return false;
		v = uint64_t(high) << 32 | low;
		return true;
	}
	// A run of count items of item bytes; false when the handle cannot hold that many.
	bool Bytes(std::vector<uint8_t> &out, uint64_t count, size_t item) {
		if (count > left / item)
			return false;
		out.resize(size_t(count) * item);
		return out.empty() || Take(out.data(), out.size());
	}
	// count floats stored raw (the engine runs on little-endian hosts only).
	bool Floats(std::vector<float> &out, uint64_t count) {
		std::vector<uint8_t> bytes;
		if (!Bytes(bytes, count, sizeof(float)))
			return false;
		out.resize(size_t(count));
		if (count)
			std::memcpy(out.data(), bytes.data(), bytes.size());
		return true;
	}
	// Past n bytes with the reader's seek.
	bool Skip(size_t n) {
		if (n > left || !ir.seek(h, ptrdiff_t(n), SM_Current))
			return false;
		left -= n;
		return true;
	}
	bool SkipString() {
		uint16_t length;
		return U16(length) && Skip(length);
	}
	// After something else has read from the handle.
	void Resync() { left = BytesLeft(ir, h); }
	// The 16-bit length form of qv::Read: the text ends at its first NUL, as that reader gives it.
	bool String(std::string &out) {
		uint16_t length;
		std::vector<uint8_t> bytes;
		if (!U16(length) || !Bytes(bytes, length, 1))
			return false;
		const char *text = reinterpret_cast<const char *>(bytes.data());
		out.assign(text, bytes.empty() ? 0 : strnlen(text, bytes.size()));
		return true;
	}
};

// Closes what it was given when it goes, also when loading throws.
struct OpenedHandle {
	const ReadProvider &ip;
	Handle h;
	~OpenedHandle() { ip.close(h); }
};

} // namespace qv
