// The engine's own archive: "CRAN" (plain) or "DRAN" (fields aligned), entries stored, zlib or LZMA.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "foundation/archive_formats.h"
#include "foundation/file.h"
#include "foundation/format.h"

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace qv {

namespace {

struct LegacyEntry {
	uint8_t method = 0; // 0 stored, 1 zlib, 2 LZMA
	uint32_t size = 0;
	uint32_t stored_size = 0;
	uint64_t offset = 0;
};

constexpr uint32_t LegacyMagicPlain = 0x4E415243;   // "CRAN"
constexpr uint32_t LegacyMagicAligned = 0x4E415244; // "DRAN"
constexpr uint32_t LegacyEndMarker = 0xFFFFFFFF;
constexpr uint32_t LegacyMaxAliasLength = 511;
constexpr size_t LzmaPropsSize = 5;

bool ReadU32(RawBinaryFile &file, uint32_t &value) {
	uint8_t b[4];
	if (file.Read(b, 4) != 4)
		return false;
	value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
	return true;
}

// Moves to the next multiple of the alignment; a target equal to the file size is allowed.
bool AlignRead(RawBinaryFile &file, uint32_t alignment, uint64_t file_size, const char *what, std::string &error) {
	if (alignment < 2)
		return true;
	uint64_t position = file.Tell();
	uint64_t target = (position + alignment - 1) / alignment * alignment;
	if (target > file_size) {
		error = std::string("truncated ") + what;
		return false;
	}
	if (!file.Seek(target)) {
		error = std::string("failed to seek to ") + what;
		return false;
	}
	return true;
}

void *LzmaAlloc(void *, size_t size) { return malloc(size); }
void LzmaFree(void *, void *address) { free(address); }
ISzAlloc lzma_allocator = {LzmaAlloc, LzmaFree};

} // namespace

// The output buffer grows as the stream proves its content, from 64 KiB by doubling up to the declared size: a
// payload declaring more than it holds costs what it holds. The stream is decoded once: the decoder's
// dictionary is the output itself and the decoder keeps positions in it, so a grown buffer (holding what was
// decoded so far) is handed to it in place of the old one and decoding goes on.
bool DecodeLzma(const std::string &payload, std::string &content, uint32_t size, uint64_t *decoded) {
	if (payload.size() < LzmaPropsSize)
		return false;
	const Byte *props = reinterpret_cast<const Byte *>(payload.data());
	CLzmaDec decoder;
	LzmaDec_Construct(&decoder);
	// The probabilities only: the dictionary the properties declare (up to 4 GiB) is never allocated.
	if (LzmaDec_AllocateProbs(&decoder, props, LzmaPropsSize, &lzma_allocator) != SZ_OK)
		return false;
	const Byte *in = props + LzmaPropsSize;
	const SizeT in_size = payload.size() - LzmaPropsSize;
	SizeT in_position = 0;
	content.assign(std::min<size_t>(size, 64 * 1024), '\0');
	decoder.dic = reinterpret_cast<Byte *>(content.data());
	decoder.dicBufSize = content.size();
	LzmaDec_Init(&decoder);
	SRes result;
	ELzmaStatus status;
	for (;;) {
		SizeT in_length = in_size - in_position;
		// Only the full size checks for the end mark; a smaller buffer just fills up.
		const ELzmaFinishMode finish = content.size() == size ? LZMA_FINISH_END : LZMA_FINISH_ANY;
		result = LzmaDec_DecodeToDic(&decoder, content.size(), in + in_position, &in_length, finish, &status);
		in_position += in_length;
		// A full buffer may also report that the stream could end there: only the full size tells.
		const bool full = status == LZMA_STATUS_NOT_FINISHED || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
		if (result != SZ_OK || !full || decoder.dicPos < content.size() || content.size() == size)
			break;
		content.resize(std::min<size_t>(size, content.size() * 2));
		decoder.dic = reinterpret_cast<Byte *>(content.data());
		decoder.dicBufSize = content.size();
	}
	if (decoded)
		*decoded = decoder.dicPos;
	const bool whole = result == SZ_OK && status == LZMA_STATUS_FINISHED_WITH_MARK && decoder.dicPos == size &&
	                   in_position == in_size;
	LzmaDec_FreeProbs(&decoder, &lzma_allocator);
	return whole;
}

namespace {

// DEFLATE never expands one byte into more than 1032: a zlib stream inflates to no more than that.
constexpr uint64_t ZlibMaxExpansion = 1032;

struct LegacyAssetContainer : AssetContainer {
	uint32_t alignment = 0; // 0 for the plain form
	uint64_t file_size = 0; // when indexed
	std::map<std::string, LegacyEntry> entries;

	explicit LegacyAssetContainer(const std::string &path) : AssetContainer(AK_Legacy, path) {}

	bool IsFile(const std::string &name) const override { return entries.count(name) != 0; }

	bool ReadFile(const std::string &name, std::string &content, std::string *error) const override {
		auto found = entries.find(name);
		if (found == entries.end())
			return false;
		const LegacyEntry &entry = found->second;
		std::string text;
		if (!ReadEntry(entry, content, text)) {
			if (error)
				*error = std::move(text);
			return false;
		}
		return true;
	}

	bool ReadEntry(const LegacyEntry &entry, std::string &content, std::string &error) const {
		RawBinaryFile file;
		if (!file.Open(path, error))
			return false;
		if (!file.Seek(entry.offset)) {
			error = "failed to seek to entry payload";
			return false;
		}
		// The stored size was checked against the file size when indexing.
		std::string payload(entry.stored_size, '\0');
		if (file.Read(payload.data(), payload.size()) != payload.size()) {
			error = "failed to read entry payload";
			return false;
		}
		if (entry.method == 0) {
			content = std::move(payload);
			return true;
		}
		if (entry.method == 1) {
			// A size the payload cannot inflate to ends as a mismatch after inflating what it holds.
			content.assign(size_t(std::min<uint64_t>(entry.size, ZlibMaxExpansion * payload.size())), '\0');
			uLongf length = uLongf(content.size());
			int result = uncompress(reinterpret_cast<Bytef *>(content.data()), &length,
			                        reinterpret_cast<const Bytef *>(payload.data()), uLong(payload.size()));
			if (result != Z_OK) {
				content.clear();
				error = "zlib decompression failed";
				return false;
			}
			if (length != entry.size) {
				content.clear();
				error = "decompression size mismatch";
				return false;
			}
			return true;
		}
		if (!DecodeLzma(payload, content, entry.size)) {
			content.clear();
			error = "LZMA decompression failed or size mismatch";
			return false;
		}
		return true;
	}

	bool Index(std::string &error);
	bool IndexEntry(RawBinaryFile &file, bool &complete, std::string &error);
};

bool LegacyAssetContainer::Index(std::string &error) {
	FileInfo info = GetFileInfo(path.c_str());
	if (!info.is_file) {
		error = "file not found";
		return false;
	}
	file_size = info.size;

	RawBinaryFile file;
	if (!file.Open(path, error))
		return false;
	uint32_t magic;
	if (!ReadU32(file, magic)) {
		error = "truncated archive header";
		return false;
	}
	if (magic == LegacyMagicAligned) {
		uint32_t reserved;
		if (!ReadU32(file, alignment) || !ReadU32(file, reserved)) {
			error = "truncated enhanced archive header";
			return false;
		}
	} else if (magic != LegacyMagicPlain) {
		char hex[9];
		snprintf(hex, sizeof hex, "%08X", magic);
		error = std::string("invalid Legacy archive magic 0x") + hex;
		return false;
	}

	for (bool complete = false; !complete;)
		if (!IndexEntry(file, complete, error))
			return false;
	return true;
}

// Reads one record's header and seeks over its payload; complete at the end of the file or an end marker.
bool LegacyAssetContainer::IndexEntry(RawBinaryFile &file, bool &complete, std::string &error) {
	uint64_t p = file.Tell();
	if (p == file_size) {
		complete = true;
		return true;
	}
	if (p > file_size || file_size - p <= 3) {
		error = "truncated archive end marker";
		return false;
	}
	uint32_t marker;
	if (!ReadU32(file, marker) || !file.Seek(p)) {
		error = "truncated archive marker";
		return false;
	}
	if (marker == LegacyEndMarker) {
		complete = true;
		return true;
	}

	uint32_t alias_length;
	if (!AlignRead(file, alignment, file_size, "entry alias length", error))
		return false;
	if (!ReadU32(file, alias_length)) {
		error = "truncated entry alias length";
		return false;
	}
	if (alias_length == LegacyEndMarker) {
		complete = true;
		return true;
	}
	if (alias_length < 1 || alias_length > LegacyMaxAliasLength) {
		error = format("invalid alias length %1").arg(int32_t(alias_length)).text;
		return false;
	}

	if (!AlignRead(file, alignment, file_size, "entry alias", error))
		return false;
	std::string alias(alias_length, '\0');
	if (file.Read(alias.data(), alias_length) != alias_length) {
		error = "truncated entry alias";
		return false;
	}
	std::string name;
	if (!NormalizeArchivePrefix(alias, name) || name.empty()) {
		error = format("invalid entry '%1'").arg(alias).text;
		return false;
	}
	if (entries.count(name)) {
		error = format("duplicate entry '%1'").arg(name).text;
		return false;
	}

	LegacyEntry entry;
	if (!AlignRead(file, alignment, file_size, "entry method", error))
		return false;
	if (file.Read(&entry.method, 1) != 1) {
		error = format("truncated entry method for '%1'").arg(name).text;
		return false;
	}
	if (entry.method >= 3) {
		error = format("unsupported method %1 for entry '%2'").arg(int(entry.method)).arg(name).text;
		return false;
	}
	if (!AlignRead(file, alignment, file_size, "entry size", error))
		return false;
	if (!ReadU32(file, entry.size)) {
		error = format("truncated entry size for '%1'").arg(name).text;
		return false;
	}
	entry.stored_size = entry.size;
	if (entry.method != 0) {
		if (!AlignRead(file, alignment, file_size, "entry compressed size", error))
			return false;
		if (!ReadU32(file, entry.stored_size)) {
			error = format("truncated compressed size for '%1'").arg(name).text;
			return false;
		}
	}
	if (entry.size > ArchiveMaxEntrySize) {
		error = format("entry '%1' exceeds the maximum supported size").arg(name).text;
		return false;
	}

	if (!AlignRead(file, alignment, file_size, "entry payload", error))
		return false;
	uint64_t q = file.Tell();
	if (q > file_size || file_size - q < entry.stored_size) {
		error = format("entry '%1' payload exceeds archive bounds").arg(name).text;
		return false;
	}
	entry.offset = q;
	entries.emplace(name, entry);
	if (!file.Seek(q + entry.stored_size)) {
		error = format("failed to skip payload for entry '%1'").arg(name).text;
		return false;
	}
	return true;
}

} // namespace

std::shared_ptr<AssetContainer> IndexLegacyContainer(const std::string &path, std::string &error) {
	auto container = std::make_shared<LegacyAssetContainer>(path);
	if (!container->Index(error))
		return nullptr;
	return container;
}

} // namespace qv
