/*
 * Cleans up entry names and hands out shared package containers. NormalizeArchiveSegments does the
 * name work for the three functions after it, which differ in the prefix they start from and in
 * whether an empty result is a failure. GetOrCreateArchiveContainer looks the path up in a weak
 * cache and, on a miss, lets the first four bytes choose the opener.
 */
#include "foundation/archive.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "foundation/archive_formats.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/string.h"

namespace qv {

namespace {

bool HasDriveLetter(const std::string &s) { return s.size() >= 2 && isalpha((unsigned char)s[0]) && s[1] == ':'; }

// Weak: the asset sources own the containers.
std::map<std::string, std::weak_ptr<AssetContainer>> container_cache;

} // namespace

// segments changes piece by piece and may be left half filled on failure, so JoinArchiveSegments
// works on a local vector. With segments {"data"} and floor 1, "a/../b" gives {"data", "b"}, while
// "../b" fails.
bool NormalizeArchiveSegments(const std::string &path, std::vector<std::string> &segments, size_t floor) {
	std::string copy = path;
	replace_all(copy, "\\", "/");
	if (!copy.empty() && copy[0] == '/')
		return false;
	if (HasDriveLetter(copy))
		return false;
	for (const std::string &piece : split(copy, "/")) {
		if (piece.empty() || piece == ".")
			continue;
		if (piece == "..") {
			if (segments.size() <= floor)
				return false;
			segments.pop_back();
		} else if (HasDriveLetter(piece)) {
			// Catches a drive further in, as in "a/c:/b", which the check on the whole text does
			// not see.
			return false;
		} else {
			segments.push_back(piece);
		}
	}
	return true;
}

bool JoinArchiveSegments(const std::string &prefix, const std::string &name, std::string &out) {
	std::vector<std::string> segments;
	if (!prefix.empty())
		segments = split(prefix, "/");
	if (!NormalizeArchiveSegments(name, segments, segments.size()))
		return false;
	out = join(segments.begin(), segments.end(), "/");
	return true;
}

bool NormalizeArchivePrefix(const std::string &text, std::string &out) { return JoinArchiveSegments("", text, out); }

bool ResolveArchiveAssetPath(const std::string &prefix, const std::string &name, std::string &out) {
	return JoinArchiveSegments(prefix, name, out) && !out.empty();
}

bool RawBinaryFile::Open(const std::string &path, std::string &error) {
	file = OpenRegularFile(path.c_str(), "rb");
	if (!file) {
		error = format("failed to open '%1': %2").arg(path).arg(strerror(errno)).text;
		return false;
	}
	return true;
}

ArchiveKind ArchiveKindOf(const uint8_t (&first)[4]) {
	// Assembled low byte first whatever the host's byte order: 0x50, 0x4B, 3, 4 becomes
	// 0x04034B50.
	const uint32_t value = uint32_t(first[0]) | uint32_t(first[1]) << 8 | uint32_t(first[2]) << 16 | uint32_t(first[3]) << 24;
	switch (value) {
	case 0x04034B50: // "PK" 3 4, "PK" 5 6, "PK" 7 8
	case 0x06054B50:
	case 0x08074B50:
		return AK_Zip;
	case 0x4E415243: // "CRAN", "DRAN"
	case 0x4E415244:
		return AK_Legacy;
	default:
		return AK_None;
	}
}

bool GetOrCreateArchiveContainer(const std::string &path, std::shared_ptr<AssetContainer> &container,
                                 std::string &error, ArchiveKind *kind) {
	auto cached = container_cache.find(path);
	if (cached != container_cache.end()) {
		if (auto alive = cached->second.lock()) {
			container = alive;
			if (kind)
				*kind = alive->kind;
			return true;
		}
		// The last holder has let go of this container, so the package is opened afresh.
		container_cache.erase(cached);
	}

	ArchiveKind recognised = AK_None;
	{
		// The inner block closes this stream before an opener is given the path.
		RawBinaryFile file;
		if (!file.Open(path, error))
			return false;
		uint8_t magic[4];
		if (file.Read(magic, 4) != 4) {
			error = "truncated archive header";
			return false;
		}
		recognised = ArchiveKindOf(magic);
		if (recognised == AK_None) {
			error = "unsupported archive format";
			return false;
		}
	}
	if (kind)
		*kind = recognised;

	std::shared_ptr<AssetContainer> created =
	    recognised == AK_Zip ? OpenZipContainer(path, error) : IndexLegacyContainer(path, error);
	if (!created)
		return false;
	// Stored only after success, so a failed open is tried again on the next call.
	container_cache[path] = created;
	container = std::move(created);
	return true;
}

} // namespace qv
