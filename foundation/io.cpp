/*
 * Gives in-memory Data the same function-table interface as other sources, and builds string and
 * whole-content loading on top of such tables. A handle's first word is turned back into the Data
 * address, so the Data must outlive the handles made from it. The helpers after the two tables
 * reach the source only through the tables they are given, and each read, write or seek starts
 * from the position the previous one left.
 */
#include "foundation/io.h"

#include <cstring>
#include <vector>

namespace qv {

static Data *data_of(Handle h) { return reinterpret_cast<Data *>(uintptr_t(h.value)); }

static size_t data_read(Handle h, void *buffer, size_t n) {
	const Data *data = data_of(h);
	return data ? data->Read(buffer, n) : 0;
}

static size_t data_size(Handle h) {
	const Data *data = data_of(h);
	return data ? data->GetSize() : 0;
}

static bool data_seek(Handle h, ptrdiff_t offset, SeekMode mode) {
	const Data *data = data_of(h);
	if (!data)
		return false;
	size_t base;
	if (mode == SM_Start)
		base = 0;
	else if (mode == SM_Current)
		base = data->GetCursor();
	else if (mode == SM_End)
		base = data->GetSize();
	else
		return true;
	ptrdiff_t target;
	// The base must fit ptrdiff_t before the signed addition, whose overflow is caught rather than
	// wrapped. With the cursor at 10, an offset of -4 gives 6, while -11 gives -1 and fails before
	// the cursor moves.
	if (base > size_t(PTRDIFF_MAX) || __builtin_add_overflow(ptrdiff_t(base), offset, &target) || target < 0)
		return false;
	return data->SetCursor(size_t(target));
}

static size_t data_tell(Handle h) {
	const Data *data = data_of(h);
	return data ? data->GetCursor() : 0;
}

static bool data_is_valid(Handle h) { return data_of(h) != nullptr; }

static bool data_is_eof(Handle h) {
	const Data *data = data_of(h);
	return !data || data->GetCursor() >= data->GetSize();
}

static size_t data_write(Handle h, const void *buffer, size_t n) {
	Data *data = data_of(h);
	return data ? data->Write(buffer, n) : 0;
}

const Reader g_data_reader = {data_read, data_size, data_seek, data_tell, data_is_valid, data_is_eof};
const Writer g_data_writer = {data_write, data_seek, data_tell, data_is_valid};

bool Exists(const Reader &reader, const ReadProvider &provider, const char *path) {
	const Handle h = provider.open(path, true);
	const bool ok = reader.is_valid(h);
	// An invalid handle means nothing was opened, so there is nothing to close.
	if (ok)
		provider.close(h);
	return ok;
}

bool Read(const Reader &reader, const Handle &h, std::string &value) {
	uint16_t length = 0;
	if (reader.read(h, &length, 2) != 2)
		return false;
	// The extra zero byte ends the text for the assignment below, which copies up to the first
	// NUL; value stays untouched if either read falls short.
	std::vector<char> scratch(size_t(length) + 1, 0);
	if (reader.read(h, scratch.data(), length) != length)
		return false;
	value = scratch.data();
	return true;
}

bool Write(const Writer &writer, const Handle &h, const std::string &value) {
	const uint16_t length = uint16_t(value.size());
	return writer.write(h, &length, 2) == 2 && writer.write(h, value.data(), length) == length;
}

bool SkipString(const Reader &reader, const Handle &h) {
	uint16_t length = 0;
	if (reader.read(h, &length, 2) != 2)
		return false;
	return reader.seek(h, length, SM_Current);
}

bool Seek(const Reader &reader, const Handle &h, ptrdiff_t offset, SeekMode mode) {
	return reader.seek(h, offset, mode);
}
size_t Tell(const Reader &reader, const Handle &h) { return reader.tell(h); }
bool Seek(const Writer &writer, const Handle &h, ptrdiff_t offset, SeekMode mode) {
	return writer.seek(h, offset, mode);
}
size_t Tell(const Writer &writer, const Handle &h) { return writer.tell(h); }

Data LoadData(const Reader &reader, const Handle &h) {
	const size_t n = reader.size(h);
	Data data;
	// The buffer must span n bytes before the read writes straight into it.
	if (!data.Skip(n))
		return Data();
	const size_t got = reader.read(h, data.GetData(), n);
	if (got < n)
		std::memset(data.GetData() + got, 0, n - got);
	return data;
}

std::string LoadString(const Reader &reader, const Handle &h) {
	const size_t n = reader.size(h);
	std::string text(n, '\0');
	reader.read(h, text.data(), n);
	return text;
}

} // namespace qv
