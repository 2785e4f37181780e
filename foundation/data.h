// Growable byte buffer with one cursor for reading and writing.
//
// Room for a position n means a capacity of at least the next multiple of 8192 strictly above n, so growth
// goes in whole 8 KiB steps. A Data may wrap memory it does not own: it never frees or writes that memory,
// and takes a private copy at its first growth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class Data {
public:
	Data() = default;
	Data(const void *data, size_t size); // wraps without copying; the caller keeps the memory alive
	Data(const Data &other);
	Data(Data &&other) noexcept;
	Data &operator=(const Data &other);
	Data &operator=(Data &&other) noexcept;
	~Data();

	void Free();

	// False when the room cannot be had (allocation failure, or a size beyond addressable memory).
	bool Reserve(size_t n);
	size_t Write(const void *p, size_t n); // n, or 0 when room for cursor + n cannot be had
	size_t Read(void *p, size_t n) const;  // moves the cursor even on a constant Data
	bool Skip(size_t n);                   // skipped bytes are not initialised
	bool Resize(size_t n);                 // new bytes are not initialised; the cursor is clamped to n

	uint8_t *GetData() { return data_; }
	const uint8_t *GetData() const { return data_; }
	size_t GetSize() const { return size_; }
	size_t GetCapacity() const { return capacity_; }
	size_t GetCursor() const { return cursor_; }
	bool IsOwning() const { return owns_; }

	// Makes room for pos first; false (cursor unchanged) when that fails.
	bool SetCursor(size_t pos) const;
	void Rewind() const { SetCursor(0); }

private:
	bool make_room(size_t n) const;

	// The cursor and the buffer move during reads and seeks through a constant Data.
	mutable uint8_t *data_ = nullptr;
	size_t size_ = 0;
	mutable size_t capacity_ = 0;
	mutable bool owns_ = false;
	mutable size_t cursor_ = 0;
};

// The engine's 16-bit string form: the low 16 bits of the length, then that many bytes.
bool Write(Data &data, const std::string &value);
// False when the length or the bytes are short (output unchanged); a NUL inside cuts the text.
bool Read(Data &data, std::string &value);

} // namespace qv
