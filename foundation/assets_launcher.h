// What keeps the launcher's mounts and the Lua module's asset registry in step: the two C entries the
// launcher calls around the scripts, and the archive folder resolver that maps a script's folder (by
// default "data") onto a folder inside the mounted package. The launcher program includes this header;
// everything here is exported from quorvel.so.
#pragma once
#include <string>

#include "foundation/assets.h"

extern "C" {
// Makes the registry hold exactly this folder and package (null counts as empty) and, for a package with a
// logical data path, the archive folder resolver. Repeatable: what it adds is removed first.
__attribute__((visibility("default"))) bool qv_lua_sync_launcher_assets(const char *data_dir, const char *package,
                                                                        const char *root, const char *logical_data_path,
                                                                        const char *archive_root);
// Clears the resolver and removes the folder and package; folders that scripts mounted stay.
__attribute__((visibility("default"))) void qv_lua_unsync_launcher_assets(const char *data_dir, const char *package);
}

namespace qv {

// The resolver over a package: folders at or below logical_data_path (both normalised) map below archive_root.
AssetsFolderResolver MakeArchiveFolderResolver(std::string root, std::string package, std::string logical_data_path,
                                               std::string archive_root);

} // namespace qv

namespace qv::launcher_app {

// Each writes out only on success; out may be the input itself.
// Slashes only, no leading slash, no drive letter, no empty, "." or ".." segment; "" is the root itself.
bool NormalizeRelativeAssetPath(const std::string &path, std::string &out);
// relative_path below the (normalised) archive root; ".." never climbs into the archive root.
bool JoinArchivePath(const std::string &archive_root, const std::string &relative_path, std::string &out);
// input made relative to root (whole segments) and normalised.
bool NormalizeResolverInputPath(const std::string &input, const std::string &root, std::string &out);

// The launcher's installation: cleared for a folder source, the resolver for a mounted package.
bool InstallArchiveFolderResolver(bool folder_source, const std::string &root, const std::string &package,
                                  const std::string &logical_data_path, const std::string &archive_root);

// The same over the launcher's mounted-assets and configuration records (source 1 is the data folder).
template <typename MountedAssets, typename LauncherConfig>
bool InstallArchiveFolderResolver(const MountedAssets &mounted, const LauncherConfig &config) {
	return InstallArchiveFolderResolver(int(mounted.source) == 1, mounted.root, mounted.package,
	                                    config.assets.logical_data_path, config.assets.archive_root);
}

} // namespace qv::launcher_app
