// Mounting the game data and finding assets by name for the launcher.
#include "launcher/launcher_app.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "foundation/archive.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/path.h"

namespace qv::launcher_app {

namespace {

// Judged by the first four bytes, not by the extension: a data.nac that starts with a zip
// signature gives LAS_Zip. A file that cannot be opened, is shorter than four bytes or has an
// unknown signature gives LAS_None.
LauncherAssetsSource PackageKind(const std::string &path) {
	File file = Open(path.c_str(), true);
	if (!IsValid(file))
		return LAS_None;
	uint8_t magic[4] = {};
	size_t count = Read(file, magic, 4);
	Close(file);
	if (count != 4)
		return LAS_None;
	switch (ArchiveKindOf(magic)) {
	case AK_Zip:
		return LAS_Zip;
	case AK_Legacy:
		return LAS_Legacy;
	default:
		return LAS_None;
	}
}

// The set is sorted, so the hit returned is the first in byte order, not the first one added. When
// nothing exists, out keeps its old value.
bool FirstExistingAsset(const std::set<std::string> &candidates, std::string &out) {
	for (const auto &candidate : candidates)
		if (IsAssetFile(candidate.c_str())) {
			out = candidate;
			return true;
		}
	return false;
}

void AddCandidates(const std::string &name, std::set<std::string> &candidates) {
	for (auto &candidate : MakeAssetPathCandidates(name))
		candidates.insert(candidate);
}

} // namespace

const char *GetAssetsSourceName(LauncherAssetsSource source) {
	switch (source) {
	case LAS_Folder:
		return "folder";
	case LAS_Zip:
		return "zip";
	case LAS_Legacy:
		return "legacy";
	default:
		return "none";
	}
}

// A usable data folder wins over the packages, and a package that fails to mount lets the next
// name have its turn. On success exactly one of data_dir and package is set; the unmount relies on
// that to remove just what was added here.
bool MountLauncherAssets(const std::string &root, MountedAssets &mounted) {
	mounted.root = root;

	std::string data_dir = PathJoin(root, "data");
	if (IsDir(data_dir.c_str()) && AddAssetsFolder(data_dir.c_str())) {
		mounted.source = LAS_Folder;
		mounted.data_dir = data_dir;
		return true;
	}

	for (const char *name : {"data.zip", "data.gsa", "data.nac"}) {
		std::string package = PathJoin(root, name);
		if (!Exists(package.c_str()) || !AddAssetsPackage(package.c_str()))
			continue;
		mounted.source = PackageKind(package);
		mounted.package = package;
		return true;
	}
	return false;
}

void UnmountLauncherAssets(const MountedAssets &mounted) {
	ClearAssetsFolderResolver();
	if (!mounted.data_dir.empty())
		RemoveAssetsFolder(mounted.data_dir.c_str());
	if (!mounted.package.empty())
		RemoveAssetsPackage(mounted.package.c_str());
}

std::vector<std::string> MakeAssetPathCandidates(const std::string &name) {
	std::string slashes = name, backslashes = name;
	std::replace(slashes.begin(), slashes.end(), '\\', '/');
	std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
	// The set drops spellings that come out equal: "main.lua" yields one candidate, "a/b" yields
	// two, and a mixed "a/b\c" yields three.
	std::set<std::string> variants{name, slashes, backslashes};
	return {variants.begin(), variants.end()};
}

bool ResolveAssetName(const std::string &name, std::string &out) {
	std::set<std::string> candidates;
	AddCandidates(name, candidates);
	return FirstExistingAsset(candidates, out);
}

bool ResolveLauncherAssetName(const std::string &name, const std::string &archive_root, std::string &out) {
	std::set<std::string> candidates;
	AddCandidates(name, candidates);
	std::string joined;
	// The joined name adds to the plain one and does not replace it. With root "data" and name
	// "main.lua" both "main.lua" and "data/main.lua" are tried; a name the join refuses is still
	// looked up as given.
	if (!archive_root.empty() && JoinArchivePath(archive_root, name, joined))
		AddCandidates(joined, candidates);
	return FirstExistingAsset(candidates, out);
}

bool LoadLauncherConfigAsset(const MountedAssets &mounted, std::string &config_asset, std::string &config_text,
	std::string &error) {
	std::vector<const char *> names{"bootstrap.json", "launcher.json"};
	// A package may carry the data folder as its own top level, so the prefixed names are tried
	// too, after both plain ones: a plain launcher.json wins over data/bootstrap.json.
	if (mounted.source != LAS_Folder) {
		names.push_back("data/bootstrap.json");
		names.push_back("data/launcher.json");
	}
	for (const char *name : names)
		if (ResolveAssetName(name, config_asset)) {
			config_text = AssetToString(config_asset.c_str());
			return true;
		}
	error = mounted.source == LAS_Folder
				? "asset not found: bootstrap.json or launcher.json"
				: "asset not found: bootstrap.json, launcher.json, data/bootstrap.json, or data/launcher.json";
	return false;
}

// Gives a name for messages and chunk names, not one to look assets up by. From a package it reads
// like "/game/data.zip:main.lua"; a name that is not on disk below the data folder comes back
// unchanged.
std::string ResolveAssetDisplayPath(const MountedAssets &mounted, const std::string &name) {
	if (!mounted.data_dir.empty()) {
		std::string on_disk = PathJoin(mounted.data_dir, name);
		if (Exists(on_disk.c_str()))
			return on_disk;
	}
	if (!mounted.package.empty())
		return mounted.package + ":" + name;
	return name;
}

} // namespace qv::launcher_app
