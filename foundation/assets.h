// The asset file system: folders on disk, folders inside packages and whole packages behind one read-only
// namespace of relative names. Safe to call from any thread; one registry mutex guards everything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/data.h"
#include "foundation/gen_ref.h"
#include "foundation/io.h"

namespace qv {

// An open asset; invalid_asset is what every failed open returns.
struct Asset {
	gen_ref ref = invalid_gen_ref;
	friend constexpr bool operator==(Asset a, Asset b) { return a.ref == b.ref; }
};
inline constexpr Asset invalid_asset{};

// Where a folder that lives inside a package is read from.
struct AssetsFolderResolution {
	std::string path;    // the folder's logical path: the key of its folder source
	std::string package; // the package file
	std::string prefix;  // the folder's place inside the package
};

// Called with the folder path as given and an empty resolution; true fills it: the folder is inside a package.
// Runs with the registry mutex held, so it must not call any asset function.
using AssetsFolderResolver = std::function<bool(const std::string &path, AssetsFolderResolution &resolution)>;

// Mounting. Names and paths are NUL-terminated UTF-8; a null pointer counts as the empty string.
bool AddAssetsFolder(const char *path); // newest first; false when the key is already mounted
void RemoveAssetsFolder(const char *path);
bool AddAssetsPackage(const char *path); // false when already mounted or unreadable (with a warning)
void RemoveAssetsPackage(const char *path);
// Keeps the opened and indexed container of the mounted package at path alive while the caller holds the
// result (null when no such package is mounted): removing the package and adding it back then reuses it.
std::shared_ptr<const void> HoldAssetsPackage(const char *path);
void SetAssetsFolderResolver(AssetsFolderResolver resolver); // an empty function installs none
void ClearAssetsFolderResolver();

// Lookup: folders newest first, then packages newest first. A name never reaches outside its source.
Asset OpenAsset(const char *name, bool silent = false);
bool IsAssetFile(const char *name);
std::string FindAssetPath(const char *name); // disk path in the first directory folder holding it, or ""

// Handle operations; a closed or invalid asset gives 0 or false.
void Close(Asset asset);
size_t GetSize(Asset asset);
size_t Read(Asset asset, void *destination, size_t count);
bool Seek(Asset asset, int64_t offset, SeekMode mode);
size_t Tell(Asset asset);
bool IsEOF(Asset asset);

// The whole content; empty when the asset cannot be opened. Bytes a short read missed are zero (with a warning).
std::string AssetToString(const char *name);
Data AssetToData(const char *name);

// The asset travels in the handle's first word.
extern const Reader g_assets_reader;
extern const ReadProvider g_assets_read_provider;

} // namespace qv
