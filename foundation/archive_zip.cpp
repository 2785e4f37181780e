// Zip packages through libzip. Names are matched raw (no CP437 conversion) and case-sensitively.
#include <zip.h>

#include <algorithm>
#include <unordered_map>

#include "foundation/archive_formats.h"
#include "foundation/format.h"

namespace qv {

namespace {

std::string ZipErrorText(int code) {
	zip_error_t error;
	zip_error_init_with_code(&error, code);
	std::string text = zip_error_strerror(&error);
	zip_error_fini(&error);
	return text;
}

struct ZipAssetContainer : AssetContainer {
	zip_t *archive = nullptr; // open for the container's whole life
	// Each entry's name as stored, byte for byte, to its index. libzip's own lookup searches the converted
	// (UTF-8) names even when asked for raw ones, so a name stored in legacy bytes would be found only under its
	// conversion. A name stored twice keeps its first entry.
	std::unordered_map<std::string, zip_uint64_t> entries;

	explicit ZipAssetContainer(const std::string &path) : AssetContainer(AK_Zip, path) {}
	~ZipAssetContainer() override {
		if (archive)
			zip_discard(archive); // read-only: nothing to write back
	}

	// The entry's index, or -1; a name with a NUL inside matches nothing.
	zip_int64_t Locate(const std::string &name) const {
		if (name.find('\0') != std::string::npos)
			return -1;
		auto found = entries.find(name);
		return found == entries.end() ? -1 : zip_int64_t(found->second);
	}

	void IndexEntries() {
		zip_int64_t count = zip_get_num_entries(archive, 0);
		entries.reserve(size_t(std::max<zip_int64_t>(count, 0)));
		for (zip_int64_t i = 0; i < count; ++i)
			if (const char *stored = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW))
				entries.emplace(stored, zip_uint64_t(i));
	}

	// Reads until the entry ends: libzip checks the CRC and the length there, so one read past the
	// declared size is needed even when every byte has arrived. The buffer grows as bytes arrive, from 64 KiB
	// by doubling up to the declared size, so an entry declaring more than it holds costs what it holds. An
	// empty text means success.
	static std::string ReadAll(zip_file_t *file, size_t declared, std::string &bytes) {
		bytes.clear();
		size_t total = 0;
		for (;;) {
			char extra;
			bool past_end = total == declared;
			if (!past_end && total == bytes.size())
				bytes.resize(std::min(declared, std::max<size_t>(64 * 1024, bytes.size() * 2)));
			zip_int64_t got = past_end ? zip_fread(file, &extra, 1) : zip_fread(file, &bytes[total], bytes.size() - total);
			if (got < 0)
				return zip_error_strerror(zip_file_get_error(file));
			if (got == 0)
				return past_end ? "" : ZipErrorText(ZIP_ER_INCONS);
			if (past_end)
				return ZipErrorText(ZIP_ER_INCONS);
			total += size_t(got);
		}
	}

	static bool IsDirectoryName(const std::string &name) { return !name.empty() && name.back() == '/'; }

	bool IsFile(const std::string &name) const override { return !IsDirectoryName(name) && Locate(name) >= 0; }

	bool ReadFile(const std::string &name, std::string &content, std::string *error) const override {
		zip_int64_t index = Locate(name);
		if (index < 0)
			return false;
		auto fail = [&](std::string text) {
			if (error)
				*error = std::move(text);
			return false;
		};
		if (IsDirectoryName(name))
			return fail("entry is a directory");

		zip_stat_t stat;
		zip_stat_init(&stat);
		if (zip_stat_index(archive, zip_uint64_t(index), ZIP_FL_ENC_RAW, &stat) != 0)
			return fail(zip_error_strerror(zip_get_error(archive)));
		// The declared size comes from the package: bound it before allocating.
		if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > ArchiveMaxEntrySize)
			return fail(format("entry '%1' exceeds the maximum supported size").arg(name).text);

		zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
		if (!file)
			return fail(zip_error_strerror(zip_get_error(archive)));
		std::string bytes;
		std::string text = ReadAll(file, size_t(stat.size), bytes);
		zip_fclose(file);
		if (!text.empty())
			return fail(text);
		content = std::move(bytes);
		return true;
	}
};

} // namespace

std::shared_ptr<AssetContainer> OpenZipContainer(const std::string &path, std::string &error) {
	auto container = std::make_shared<ZipAssetContainer>(path);
	int code = 0;
	container->archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
	if (!container->archive) {
		error = ZipErrorText(code);
		return nullptr;
	}
	container->IndexEntries();
	return container;
}

} // namespace qv
