// Shared by the archive units only: the raw package file and the two container openers.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/archive.h"

namespace qv {

// One C stream opened "rb", closed when it goes away.
struct RawBinaryFile {
	FILE *file = nullptr;

	RawBinaryFile() = default;
	RawBinaryFile(const RawBinaryFile &) = delete;
	RawBinaryFile &operator=(const RawBinaryFile &) = delete;
	~RawBinaryFile() {
		if (file)
			fclose(file);
	}

	// "failed to open '%1': %2" on failure.
	bool Open(const std::string &path, std::string &error);
	size_t Read(void *destination, size_t count) { return fread(destination, 1, count, file); }
	bool Seek(uint64_t position) { return position <= INT64_MAX && fseeko(file, off_t(position), SEEK_SET) == 0; }
	uint64_t Tell() const { return uint64_t(ftello(file)); }
};

std::shared_ptr<AssetContainer> OpenZipContainer(const std::string &path, std::string &error);
std::shared_ptr<AssetContainer> IndexLegacyContainer(const std::string &path, std::string &error);

// The content of an LZMA entry of the engine's own archive: payload holds the five property bytes, then a stream
// ending with an end mark that decodes to exactly size bytes, every payload byte consumed. decoded, when given,
// receives the number of bytes the decoder wrote.
bool DecodeLzma(const std::string &payload, std::string &content, uint32_t size, uint64_t *decoded = nullptr);

} // namespace qv
