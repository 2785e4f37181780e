// Packages: zip archives and the engine's own Legacy archives ("CRAN"/"DRAN"), read-only.
// Used by the asset file system only, always with its registry mutex held: nothing here locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

enum ArchiveKind : int32_t {
	AK_None = 0, // not recognised
	AK_Zip = 1,
	AK_Legacy = 2,
};

// The kind of package a file is, told by its first four bytes (never by its name): "PK" followed by 3 4, 5 6
// or 7 8 is a zip archive, "CRAN" or "DRAN" a Legacy archive, anything else none.
ArchiveKind ArchiveKindOf(const uint8_t (&first)[4]);

// Largest entry content the engine reads from a package (512 MiB).
constexpr uint32_t ArchiveMaxEntrySize = 0x20000000;

struct AssetContainer {
	ArchiveKind kind;
	std::string path; // exactly as opened

	AssetContainer(ArchiveKind kind, std::string path) : kind(kind), path(std::move(path)) {}
	virtual ~AssetContainer() = default;

	// The package holds a file of exactly this name.
	virtual bool IsFile(const std::string &name) const = 0;
	// False without an error text when the entry is absent.
	virtual bool ReadFile(const std::string &name, std::string &content, std::string *error) const = 0;
	// "path:name", for messages.
	virtual std::string DisplayPath(const std::string &name) const { return path + ":" + name; }
};

// Entry-name rules: slashes only, no leading slash, no drive letter, no empty, "." or ".." segment.
// Appends the pieces of path to segments; ".." may not remove any of the first `floor` segments.
bool NormalizeArchiveSegments(const std::string &path, std::vector<std::string> &segments, size_t floor);
// The normalised form of text (possibly empty); out is left alone on failure.
bool NormalizeArchivePrefix(const std::string &text, std::string &out);
// name's segments appended below the prefix's (split as they are); ".." never removes a prefix segment.
// The result may be empty; out is left alone on failure.
bool JoinArchiveSegments(const std::string &prefix, const std::string &name, std::string &out);
// The same, failing also when the result is empty: the entry name of an asset below a prefix.
bool ResolveArchiveAssetPath(const std::string &prefix, const std::string &name, std::string &out);

// One container per package path while some holder keeps it alive. kind, when given, receives the kind
// recognised from the first four bytes, also when opening fails afterwards.
bool GetOrCreateArchiveContainer(const std::string &path, std::shared_ptr<AssetContainer> &container,
                                 std::string &error, ArchiveKind *kind = nullptr);

} // namespace qv
