// Tables of functions over an opaque handle: one loader reads from files, assets or memory alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/data.h"

namespace qv {

// Only the first word carries information: a gen_ref (invalid when all bits are set) or a Data address
// (invalid when null).
struct Handle {
	uint64_t value = 0;
	uint64_t unused = 0;
};

struct DataReadHandle : Handle {
	explicit DataReadHandle(const Data &data) { value = reinterpret_cast<uintptr_t>(&data); }
};

struct DataWriteHandle : Handle {
	explicit DataWriteHandle(Data &data) { value = reinterpret_cast<uintptr_t>(&data); }
};

enum SeekMode : int32_t { SM_Start = 0, SM_Current = 1, SM_End = 2 };

// is_valid only compares the handle with its kind's invalid value; it does not look the object up.
struct Reader {
	size_t (*read)(Handle h, void *buffer, size_t n);
	size_t (*size)(Handle h);
	bool (*seek)(Handle h, ptrdiff_t offset, SeekMode mode);
	size_t (*tell)(Handle h);
	bool (*is_valid)(Handle h);
	bool (*is_eof)(Handle h);
};

struct Writer {
	size_t (*write)(Handle h, const void *buffer, size_t n);
	bool (*seek)(Handle h, ptrdiff_t offset, SeekMode mode);
	size_t (*tell)(Handle h);
	bool (*is_valid)(Handle h);
};

// open gives a handle that fails is_valid when nothing can be opened; silent keeps the log quiet.
struct ReadProvider {
	Handle (*open)(const char *path, bool silent);
	void (*close)(Handle h);
	bool (*is_file)(const char *path);
};

struct WriteProvider {
	Handle (*open)(const char *path);
	void (*close)(Handle h);
};

// A handle opened through a provider and closed through it when the scope ends, whichever road leaves it (a
// reader's exception included).
struct OpenReadHandle {
	const ReadProvider &provider;
	const Handle handle;

	OpenReadHandle(const ReadProvider &provider, const char *path, bool silent)
	    : provider(provider), handle(provider.open(path, silent)) {}
	~OpenReadHandle() { provider.close(handle); }
	OpenReadHandle(const OpenReadHandle &) = delete;
	OpenReadHandle &operator=(const OpenReadHandle &) = delete;
};

// Over DataReadHandle and DataWriteHandle. A seek to a negative position fails and moves nothing.
extern const Reader g_data_reader;
extern const Writer g_data_writer;

bool Exists(const Reader &reader, const ReadProvider &provider, const char *path);

// The 16-bit string form of Data, through the tables.
bool Read(const Reader &reader, const Handle &h, std::string &value);
bool Write(const Writer &writer, const Handle &h, const std::string &value);
bool SkipString(const Reader &reader, const Handle &h);

bool Seek(const Reader &reader, const Handle &h, ptrdiff_t offset, SeekMode mode);
size_t Tell(const Reader &reader, const Handle &h);
bool Seek(const Writer &writer, const Handle &h, ptrdiff_t offset, SeekMode mode);
size_t Tell(const Writer &writer, const Handle &h);

// The content from the current position, sized to the reader's size; bytes a short read did not deliver
// are zero. Empty when the buffer cannot be allocated.
Data LoadData(const Reader &reader, const Handle &h);
// A string of the reader's size; bytes a short read did not deliver are NUL.
std::string LoadString(const Reader &reader, const Handle &h);

} // namespace qv
