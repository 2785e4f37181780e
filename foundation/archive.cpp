#include "foundation/archive.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "foundation/archive_formats.h"

namespace qv {

namespace {

// Until the string toolkit lands: split at '/' keeping empty pieces, no trailing empty piece.
std::vector<std::string> SplitSlash(const std::string &value) {
	std::vector<std::string> pieces;
	size_t p = 0;
	while (p < value.size()) {
		size_t k = value.find('/', p);
		if (k == std::string::npos) {
			pieces.push_back(value.substr(p));
			break;
		}
		pieces.push_back(value.substr(p, k - p));
		p = k + 1;
	}
	return pieces;
}

std::string JoinSlash(const std::vector<std::string> &pieces) {
	std::string out;
	for (size_t i = 0; i < pieces.size(); ++i) {
		if (i)
			out += '/';
		out += pieces[i];
	}
	return out;
}

bool HasDriveLetter(const std::string &s) { return s.size() >= 2 && isalpha((unsigned char)s[0]) && s[1] == ':'; }

// Weak: the asset sources own the containers.
std::map<std::string, std::weak_ptr<AssetContainer>> container_cache;

} // namespace

bool NormalizeArchiveSegments(const std::string &path, std::vector<std::string> &segments, size_t floor) {
	std::string copy = path;
	for (char &c : copy)
		if (c == '\\')
			c = '/';
	if (!copy.empty() && copy[0] == '/')
		return false;
	if (HasDriveLetter(copy))
		return false;
	for (const std::string &piece : SplitSlash(copy)) {
		if (piece.empty() || piece == ".")
			continue;
		if (piece == "..") {
			if (segments.size() <= floor)
				return false;
			segments.pop_back();
		} else if (HasDriveLetter(piece)) {
			return false;
		} else {
			segments.push_back(piece);
		}
	}
	return true;
}

bool NormalizeArchivePrefix(const std::string &text, std::string &out) {
	std::vector<std::string> segments;
	if (!NormalizeArchiveSegments(text, segments, 0))
		return false;
	out = JoinSlash(segments);
	return true;
}

bool ResolveArchiveAssetPath(const std::string &prefix, const std::string &name, std::string &out) {
	std::vector<std::string> segments;
	if (!prefix.empty())
		segments = SplitSlash(prefix);
	if (!NormalizeArchiveSegments(name, segments, segments.size()))
		return false;
	out = JoinSlash(segments);
	return !out.empty();
}

bool RawBinaryFile::Open(const std::string &path, std::string &error) {
	file = fopen(path.c_str(), "rb");
	if (!file) {
		error = "failed to open '" + path + "': " + strerror(errno);
		return false;
	}
	return true;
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
		container_cache.erase(cached);
	}

	ArchiveKind recognised = AK_None;
	{
		RawBinaryFile file;
		if (!file.Open(path, error))
			return false;
		uint8_t magic[4];
		if (file.Read(magic, 4) != 4) {
			error = "truncated archive header";
			return false;
		}
		uint32_t value = uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 |
			uint32_t(magic[3]) << 24;
		if (value == 0x04034B50 || value == 0x06054B50 || value == 0x08074B50)
			recognised = AK_Zip;
		else if (value == 0x4E415243 || value == 0x4E415244)
			recognised = AK_Legacy;
		else {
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
	container_cache[path] = created;
	container = std::move(created);
	return true;
}

} // namespace qv
