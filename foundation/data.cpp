/*
 * Keeps bytes behind one cursor, with make_room as the single place that allocates. Writes, skips,
 * resizes and seeks go through it, so each may move the buffer and leave earlier GetData()
 * pointers stale. Reads only copy out and advance the cursor.
 */
#include "foundation/data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/io.h"

namespace qv {

static constexpr size_t growth_step = 0x2000;

Data::Data(const void *data, size_t size)
    : data_(static_cast<uint8_t *>(const_cast<void *>(data))), size_(data ? size : 0) {}

// The in-class defaults apply first, so the Free() inside the assignment finds nothing to delete.
Data::Data(const Data &other) { *this = other; }

Data::Data(Data &&other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), owns_(other.owns_), cursor_(other.cursor_) {
	other.data_ = nullptr;
	other.size_ = other.capacity_ = other.cursor_ = 0;
	other.owns_ = false;
}

// An owning source is copied in full; a wrapping one only shares its pointer, so that memory must
// outlive both.
Data &Data::operator=(const Data &other) {
	if (this == &other)
		return *this;
	Free();
	if (other.owns_) {
		if (make_room(other.size_)) {
			std::memcpy(data_, other.data_, other.size_);
			size_ = other.size_;
		}
	} else {
		data_ = other.data_;
		size_ = other.size_;
	}
	cursor_ = other.cursor_;
	return *this;
}

Data &Data::operator=(Data &&other) noexcept {
	if (this != &other) {
		Free();
		std::swap(data_, other.data_);
		std::swap(size_, other.size_);
		std::swap(capacity_, other.capacity_);
		std::swap(owns_, other.owns_);
		std::swap(cursor_, other.cursor_);
	}
	return *this;
}

Data::~Data() { Free(); }

void Data::Free() {
	if (owns_)
		delete[] data_;
	data_ = nullptr;
	size_ = capacity_ = cursor_ = 0;
	owns_ = false;
}

bool Data::make_room(size_t n) const {
	// A wrapped buffer has no capacity of its own: its private copy must hold all of it.
	n = std::max(n, size_);
	if (n > SIZE_MAX - growth_step)
		return false;
	// Rounds down, then adds a step, so exact multiples move up too: 8191 gives 8192, 8192 gives
	// 16384.
	const size_t needed = (n & ~(growth_step - 1)) + growth_step;
	if (capacity_ >= needed)
		return true;
	uint8_t *buffer = new (std::nothrow) uint8_t[needed];
	if (!buffer)
		return false;
	if (size_)
		std::memcpy(buffer, data_, size_);
	if (owns_)
		delete[] data_;
	data_ = buffer;
	owns_ = true;
	capacity_ = needed;
	return true;
}

bool Data::Reserve(size_t n) { return make_room(n); }

size_t Data::Write(const void *p, size_t n) {
	if (n > SIZE_MAX - cursor_ || !make_room(cursor_ + n))
		return 0;
	if (n)
		std::memcpy(data_ + cursor_, p, n);
	cursor_ += n;
	size_ = std::max(size_, cursor_);
	return n;
}

size_t Data::Read(void *p, size_t n) const {
	// SetCursor can leave the cursor past size_, where the subtraction below would wrap.
	if (cursor_ >= size_)
		return 0;
	const size_t k = std::min(n, size_ - cursor_);
	if (k)
		std::memcpy(p, data_ + cursor_, k);
	cursor_ += k;
	return k;
}

bool Data::Skip(size_t n) {
	if (n > SIZE_MAX - cursor_ || !make_room(cursor_ + n))
		return false;
	cursor_ += n;
	size_ = std::max(size_, cursor_);
	return true;
}

bool Data::Resize(size_t n) {
	if (!make_room(n))
		return false;
	size_ = n;
	cursor_ = std::min(cursor_, n);
	return true;
}

bool Data::SetCursor(size_t pos) const {
	// Even position 0 needs a capacity of 8192, so rewinding a wrapped buffer already takes the
	// private copy.
	if (!make_room(pos))
		return false;
	// size_ stays as it is; only a later Write or Skip extends it up to the cursor.
	cursor_ = pos;
	return true;
}

// The same encoding as through the tables; the data tables forward to this Data.
bool Write(Data &data, const std::string &value) { return Write(g_data_writer, DataWriteHandle(data), value); }
bool Read(Data &data, std::string &value) { return Read(g_data_reader, DataReadHandle(data), value); }

} // namespace qv
