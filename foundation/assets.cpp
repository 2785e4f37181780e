/*
 * Resolves relative names against mounted folders, then mounted packages, and hands out
 * generational references to open records. A hit in a directory streams from an open disk file,
 * while a hit in an archive is read whole into memory; each record carries its own operation
 * table, so the handle functions work the same on both. The mounting, lookup and handle functions
 * lock the one registry mutex, which is not recursive, so code already holding it must use
 * unlocked helpers such as Live and AddRecord. The whole-asset readers and the two function tables
 * at the end are built on those locking functions.
 */
#include "foundation/assets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/archive.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/vector_list.h"

namespace qv {

namespace {

struct Asset_;

// The two fixed sets of record operations: file-backed and in-memory.
struct AssetOperations {
	// The operations run with the registry mutex held, on a record that Live has just returned.
	size_t (*get_size)(Asset_ &asset);
	size_t (*read)(Asset_ &asset, void *destination, size_t count);
	bool (*seek)(Asset_ &asset, int64_t offset, SeekMode mode);
	size_t (*tell)(Asset_ &asset);
	void (*close)(Asset_ &asset);
	bool (*is_eof)(Asset_ &asset);
};

// OpenEntry and OpenAsset fill this by position, so the field order is part of their code.
struct Asset_ {
	File file;           // invalid for an in-memory asset
	std::string data;    // the whole content of an in-memory asset
	uint64_t cursor = 0; // read position of an in-memory asset
	const AssetOperations *operations;
};

size_t AssetFileGetSize(Asset_ &a) { return GetSize(a.file); }
size_t AssetFileRead(Asset_ &a, void *destination, size_t count) { return Read(a.file, destination, count); }
bool AssetFileSeek(Asset_ &a, int64_t offset, SeekMode mode) { return Seek(a.file, ptrdiff_t(offset), mode); }
size_t AssetFileTell(Asset_ &a) { return Tell(a.file); }
void AssetFileClose(Asset_ &a) { Close(a.file); }
bool AssetFileIsEOF(Asset_ &a) { return IsEOF(a.file); }

size_t MemoryFileGetSize(Asset_ &a) { return a.data.size(); }
size_t MemoryFileRead(Asset_ &a, void *destination, size_t count) {
	// Leaving here keeps the unsigned subtraction below from wrapping.
	if (a.cursor >= a.data.size())
		return 0;
	// With 10 bytes, the cursor at 7 and a count of 8, n is 3; the cursor then stands at 10 and
	// the next read returns 0.
	size_t n = std::min<uint64_t>(count, a.data.size() - a.cursor);
	memcpy(destination, a.data.data() + a.cursor, n);
	a.cursor += n;
	return n;
}
bool MemoryFileSeek(Asset_ &a, int64_t offset, SeekMode mode) {
	const int64_t length = int64_t(a.data.size());
	// A mode other than current or end counts from the start. With length 10 and the cursor at 4,
	// SM_Current accepts offsets from -4 to 6; landing exactly on the end is allowed, and a
	// refused seek leaves the cursor where it was.
	int64_t base = mode == SM_Current ? int64_t(a.cursor) : mode == SM_End ? length : 0;
	// Both sides are far from the int64 limits unless offset is huge: check before adding.
	if (offset < -base || offset > length - base)
		return false;
	a.cursor = uint64_t(base + offset);
	return true;
}
size_t MemoryFileTell(Asset_ &a) { return size_t(a.cursor); }
void MemoryFileClose(Asset_ &) {}
// True as soon as the last byte has been read, without a further failing read; an empty asset is
// at its end from the start.
bool MemoryFileIsEOF(Asset_ &a) { return a.cursor >= a.data.size(); }

// Filled by position in the member order of AssetOperations. The size and tell functions share a
// signature, so swapping them would still compile.
const AssetOperations file_operations = {AssetFileGetSize, AssetFileRead,  AssetFileSeek,
                                         AssetFileTell,    AssetFileClose, AssetFileIsEOF};
const AssetOperations memory_operations = {MemoryFileGetSize, MemoryFileRead,  MemoryFileSeek,
                                           MemoryFileTell,    MemoryFileClose, MemoryFileIsEOF};

enum FolderKind : int32_t { FK_Directory = 0, FK_Archive = 1 };

struct FolderSource {
	FolderKind kind;
	// The path as given for a directory folder, the resolver's logical path for an archive-backed
	// one.
	std::string key;       // identity: duplicates are refused by it
	std::string disk_path; // directory folders only
	std::string prefix;    // archive-backed folders only: normalised place inside the package
	// Null for directory folders, so kind has to be checked before this is used.
	std::shared_ptr<AssetContainer> container;
};

struct PackageSource {
	std::string path;
	std::shared_ptr<AssetContainer> container;
};

// The archive container cache belongs to the registry too and is guarded by the same mutex.
struct AssetsRegistry {
	std::mutex assets_mutex;                    // taken before the files mutex, never after it
	std::vector<FolderSource> folder_sources;   // front searched first
	std::vector<PackageSource> package_sources; // front searched first
	AssetsFolderResolver folder_resolver;
	// A record keeps no link to its source, so assets already open stay readable after their
	// folder or package is removed.
	generational_vector_list<Asset_> open_assets;
};

AssetsRegistry registry;

std::string Str(const char *s) { return s ? s : ""; }

// The general word covers a failure that leaves the kind at AK_None.
const char *KindWord(ArchiveKind kind) { return kind == AK_Zip ? "ZIP" : kind == AK_Legacy ? "Legacy" : "archive"; }

// Names are outside input: a name whose ".." segments climb above its folder is not looked up there.
bool StaysInsideFolder(const std::string &name) {
	std::string copy = name;
	replace_all(copy, "\\", "/");
	// Depth is tested at each step, not at the end: "../a/b" would finish at 1 although it leaves
	// the folder at once. "a/../b" runs 1, 0, 1 and passes, while "a/../../b" reaches -1 and is
	// refused. Backslashes count as separators on every platform.
	int depth = 0;
	for (const std::string &piece : split(copy, "/")) {
		if (piece == "..") {
			if (--depth < 0)
				return false;
		} else if (!piece.empty() && piece != ".") {
			++depth;
		}
	}
	return true;
}

// The disk path of name in a directory folder; false when the name would leave the folder.
bool DirectoryCandidate(const FolderSource &folder, const std::string &name, std::string &candidate) {
	if (!StaysInsideFolder(name))
		return false;
	candidate = PathJoin(folder.disk_path, name);
	return true;
}

// Changes the shared list, so the caller must hold the registry lock.
Asset AddRecord(Asset_ &&record) { return Asset{registry.open_assets.add_ref(std::move(record))}; }

// Reads a package entry whole; a failure stops the search with one warning.
Asset OpenEntry(const AssetContainer &container, const std::string &entry, const std::string &name, bool silent) {
	// Callers have already found the entry with IsFile. The record is created only after the read
	// succeeds, so a failure leaves nothing behind to close.
	std::string content, error;
	if (!container.ReadFile(entry, content, &error)) {
		if (!silent)
			warn(format("Failed to read asset '%1' from '%2': %3")
			         .arg(name)
			         .arg(container.DisplayPath(entry))
			         .arg(error)
			         .c_str());
		return invalid_asset;
	}
	// The record owns the bytes from here on, so later reads never go back to the container.
	return AddRecord(Asset_{File{}, std::move(content), 0, &memory_operations});
}

// The live record of an asset, or null; the caller holds the lock.
Asset_ *Live(Asset asset) { return registry.open_assets.get(asset.ref); }

} // namespace

bool AddAssetsFolder(const char *path_) {
	const std::string path = Str(path_);
	std::lock_guard lock(registry.assets_mutex);
	auto has_key = [](const std::string &key) {
		return std::any_of(registry.folder_sources.begin(), registry.folder_sources.end(),
		                   [&](const FolderSource &f) { return f.key == key; });
	};
	if (has_key(path))
		return false;
	auto &folders = registry.folder_sources;
	// A directory that exists on disk wins: the resolver is asked only when there is none.
	if (!IsDir(path.c_str())) {
		AssetsFolderResolution resolution;
		// A resolver that answers true but leaves the path or the package empty counts as a
		// refusal, and the folder is mounted as a plain directory.
		if (registry.folder_resolver && registry.folder_resolver(path, resolution) && !resolution.path.empty() &&
		    !resolution.package.empty()) {
			// Checked a second time because the resolver may turn different spellings into one
			// key. With the launcher's resolver, a path relative to the root and its absolute form
			// can both become "data/a".
			if (has_key(resolution.path))
				return false;
			std::string prefix;
			if (!NormalizeArchivePrefix(resolution.prefix, prefix)) {
				warn(format("Failed to mount archive-backed assets folder '%1': invalid archive prefix '%2'")
				         .arg(path)
				         .arg(resolution.prefix)
				         .c_str());
				return false;
			}
			std::shared_ptr<AssetContainer> container;
			std::string error;
			ArchiveKind kind = AK_None;
			// The container is obtained before the list is changed, so a package that fails to
			// open leaves the mounts as they were.
			if (!GetOrCreateArchiveContainer(resolution.package, container, error, &kind)) {
				warn(format("Failed to mount %1 archive '%2' for assets folder '%3': %4")
				         .arg(KindWord(kind))
				         .arg(resolution.package)
				         .arg(path)
				         .arg(error)
				         .c_str());
				return false;
			}
			folders.insert(folders.begin(), FolderSource{FK_Archive, resolution.path, "", prefix, container});
			return true;
		}
	}
	// Also when the directory does not exist: lookups then find nothing there.
	folders.insert(folders.begin(), FolderSource{FK_Directory, path, path, "", nullptr});
	return true;
}

void RemoveAssetsFolder(const char *path_) {
	const std::string path = Str(path_);
	std::lock_guard lock(registry.assets_mutex);
	// Archive-backed folders are matched by logical key, directory folders by the exact text they
	// were added with: a directory mounted as "data" is not removed by "data/".
	std::string key = CleanPath(path);
	// Repeats the translation made when mounting. With no resolver installed, the cleaned path
	// itself has to equal the stored key.
	if (registry.folder_resolver) {
		AssetsFolderResolution resolution;
		if (registry.folder_resolver(path, resolution) && !resolution.path.empty())
			key = resolution.path;
	}
	std::erase_if(registry.folder_sources,
	              [&](const FolderSource &f) { return f.kind == FK_Archive ? f.key == key : f.disk_path == path; });
}

bool AddAssetsPackage(const char *path_) {
	const std::string path = Str(path_);
	std::lock_guard lock(registry.assets_mutex);
	auto &packages = registry.package_sources;
	// Duplicates are found by the exact path text, before the archive is touched.
	if (std::any_of(packages.begin(), packages.end(), [&](const PackageSource &p) { return p.path == path; }))
		return false;
	std::shared_ptr<AssetContainer> container;
	std::string error;
	ArchiveKind kind = AK_None;
	if (!GetOrCreateArchiveContainer(path, container, error, &kind)) {
		warn(format("Failed to mount %1 archive '%2': %3").arg(KindWord(kind)).arg(path).arg(error).c_str());
		return false;
	}
	packages.insert(packages.begin(), PackageSource{path, container});
	return true;
}

void RemoveAssetsPackage(const char *path_) {
	const std::string path = Str(path_);
	std::lock_guard lock(registry.assets_mutex);
	// Drops only this list's share of the container; archive-backed folders mounted from the same
	// package hold their own pointer and keep working.
	std::erase_if(registry.package_sources, [&](const PackageSource &p) { return p.path == path; });
}

std::shared_ptr<const void> HoldAssetsPackage(const char *path_) {
	const std::string path = Str(path_);
	std::lock_guard lock(registry.assets_mutex);
	for (const PackageSource &package : registry.package_sources)
		if (package.path == path)
			return package.container;
	return nullptr;
}

void SetAssetsFolderResolver(AssetsFolderResolver resolver) {
	// The old resolver is destroyed outside the lock: its captures are the caller's business.
	AssetsFolderResolver old;
	// Locals are destroyed in reverse order, so the mutex is released before old goes. Declaring
	// the lock first would run the destructors of the captures under it.
	std::lock_guard lock(registry.assets_mutex);
	old = std::exchange(registry.folder_resolver, std::move(resolver));
}

void ClearAssetsFolderResolver() { SetAssetsFolderResolver(nullptr); }

Asset OpenAsset(const char *name_, bool silent) {
	const std::string name = Str(name_);
	std::lock_guard lock(registry.assets_mutex);
	for (const FolderSource &folder : registry.folder_sources) {
		if (folder.kind == FK_Archive) {
			std::string entry;
			// The first source that has the entry decides: if reading it fails, the result is
			// invalid_asset, not an older copy from another source.
			if (ResolveArchiveAssetPath(folder.prefix, name, entry) && folder.container->IsFile(entry))
				return OpenEntry(*folder.container, entry, name, silent);
			continue;
		}
		std::string candidate;
		// Regular files only: a directory would open as a stream of undefined size.
		if (!DirectoryCandidate(folder, name, candidate) || !IsFile(candidate.c_str()))
			continue;
		File file = Open(candidate.c_str(), true);
		// Unlike an archive entry that fails to read, a disk file that cannot be opened lets the
		// search go on to older folders and then to packages.
		if (IsValid(file))
			return AddRecord(Asset_{file, {}, 0, &file_operations});
	}
	std::string entry;
	// The entry name does not depend on the package, so it is resolved once for all of them.
	if (ResolveArchiveAssetPath("", name, entry))
		for (const PackageSource &package : registry.package_sources)
			if (package.container->IsFile(entry))
				return OpenEntry(*package.container, entry, name, silent);
	if (!silent)
		warn(format("Failed to open asset '%1' (file not found)").arg(name).c_str());
	return invalid_asset;
}

// Applies the same tests in the same order as OpenAsset but opens nothing, so true does not
// promise that opening or reading will succeed.
bool IsAssetFile(const char *name_) {
	const std::string name = Str(name_);
	std::lock_guard lock(registry.assets_mutex);
	for (const FolderSource &folder : registry.folder_sources) {
		std::string candidate;
		if (folder.kind == FK_Archive
		        ? ResolveArchiveAssetPath(folder.prefix, name, candidate) && folder.container->IsFile(candidate)
		        : DirectoryCandidate(folder, name, candidate) && IsFile(candidate.c_str()))
			return true;
	}
	std::string entry;
	if (!ResolveArchiveAssetPath("", name, entry))
		return false;
	return std::any_of(registry.package_sources.begin(), registry.package_sources.end(),
	                   [&](const PackageSource &p) { return p.container->IsFile(entry); });
}

std::string FindAssetPath(const char *name_) {
	const std::string name = Str(name_);
	std::lock_guard lock(registry.assets_mutex);
	for (const FolderSource &folder : registry.folder_sources) {
		std::string candidate;
		// Archive-backed folders have no disk path and are passed over. When a newer one also
		// holds the name, the path returned here is not the copy that OpenAsset would read.
		if (folder.kind == FK_Directory && DirectoryCandidate(folder, name, candidate) && IsFile(candidate.c_str()))
			return candidate;
	}
	return {};
}

void Close(Asset asset) {
	std::lock_guard lock(registry.assets_mutex);
	if (Asset_ *a = Live(asset)) {
		// The file is closed while its record still exists; the reference is removed after that.
		// Closing an asset twice is harmless, as the second call finds no live record.
		a->operations->close(*a);
		registry.open_assets.remove_ref(asset.ref);
	}
}

size_t GetSize(Asset asset) {
	std::lock_guard lock(registry.assets_mutex);
	Asset_ *a = Live(asset);
	// Zero stands for a dead reference as well as for an empty asset.
	return a ? a->operations->get_size(*a) : 0;
}

size_t Read(Asset asset, void *destination, size_t count) {
	// Held for the whole copy, so no other thread can close the record halfway; a long read
	// therefore delays every other asset call.
	std::lock_guard lock(registry.assets_mutex);
	Asset_ *a = Live(asset);
	return a ? a->operations->read(*a, destination, count) : 0;
}

bool Seek(Asset asset, int64_t offset, SeekMode mode) {
	std::lock_guard lock(registry.assets_mutex);
	Asset_ *a = Live(asset);
	return a ? a->operations->seek(*a, offset, mode) : false;
}

size_t Tell(Asset asset) {
	std::lock_guard lock(registry.assets_mutex);
	Asset_ *a = Live(asset);
	return a ? a->operations->tell(*a) : 0;
}

bool IsEOF(Asset asset) {
	std::lock_guard lock(registry.assets_mutex);
	Asset_ *a = Live(asset);
	// A closed asset gives false here, so a loop that waits for the end must also stop when a read
	// returns 0.
	return a ? a->operations->is_eof(*a) : false;
}

namespace {

// Opens, sizes, reads and closes, each step under the lock on its own. A short read (the file shrank, or
// another thread closed the asset meanwhile) leaves zeros where bytes are missing, and says so.
template <typename Allocate> void ReadWholeAsset(const char *name, Allocate allocate) {
	Asset asset = OpenAsset(name, false);
	// Returning before allocate is called is what leaves the caller's result empty.
	if (asset == invalid_asset)
		return;
	const size_t size = GetSize(asset);
	uint8_t *bytes = allocate(size);
	// Null means the memory was refused: the asset is closed and no warning is given.
	if (!bytes) {
		Close(asset);
		return;
	}
	const size_t got = Read(asset, bytes, size);
	Close(asset);
	// allocate need not clear its memory. With a size of 10 and 6 bytes read, bytes 6 to 9 are set
	// to zero and the result keeps its length of 10.
	if (got < size) {
		memset(bytes + got, 0, size - got);
		warn(format("Short read of asset '%1': %2 of %3 bytes").arg(Str(name)).arg(got).arg(size).c_str());
	}
}

} // namespace

std::string AssetToString(const char *name) {
	std::string content;
	ReadWholeAsset(name, [&](size_t size) {
		// The bytes are read straight into the string, whose buffer stays put because it is not
		// resized again before the read.
		content.resize(size);
		return reinterpret_cast<uint8_t *>(content.data());
	});
	return content;
}

Data AssetToData(const char *name) {
	Data data;
	// A failed Resize is passed on as null, which makes ReadWholeAsset close the asset and stop.
	ReadWholeAsset(name, [&](size_t size) { return data.Resize(size) ? data.GetData() : nullptr; });
	return data;
}

namespace {

Asset AssetOf(Handle h) { return Asset{gen_ref::from_value(h.value)}; }
// The second word stays 0 and AssetOf ignores it, so the reference alone makes the round trip.
Handle HandleOf(Asset asset) { return Handle{asset.ref.value(), 0}; }

size_t ReaderRead(Handle h, void *destination, size_t count) { return Read(AssetOf(h), destination, count); }
size_t ReaderSize(Handle h) { return GetSize(AssetOf(h)); }
bool ReaderSeek(Handle h, ptrdiff_t offset, SeekMode mode) { return Seek(AssetOf(h), int64_t(offset), mode); }
size_t ReaderTell(Handle h) { return Tell(AssetOf(h)); }
// Compares with the all-ones value and does not ask the registry, so the handle of an asset closed
// since then still passes.
bool ReaderIsValid(Handle h) { return h.value != ~uint64_t(0); }
bool ReaderIsEOF(Handle h) { return IsEOF(AssetOf(h)); }

Handle ProviderOpen(const char *name, bool silent) { return HandleOf(OpenAsset(name, silent)); }
void ProviderClose(Handle h) { Close(AssetOf(h)); }
bool ProviderIsFile(const char *name) { return IsAssetFile(name); }

} // namespace

// Filled by position as well: ReaderSize and ReaderTell have the same signature, so the compiler
// would not notice them swapped.
const Reader g_assets_reader = {ReaderRead, ReaderSize, ReaderSeek, ReaderTell, ReaderIsValid, ReaderIsEOF};
const ReadProvider g_assets_read_provider = {ProviderOpen, ProviderClose, ProviderIsFile};

} // namespace qv
