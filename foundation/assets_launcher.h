// What keeps the launcher's mounts and the Lua module's asset registry in step: the two C entries the
// launcher calls around the scripts, and the archive folder resolver that maps a script's folder (by
// default "data") onto a folder inside the mounted package. Everything here is exported from quorvel.so;
// the launcher's own path rules and installation live in launcher/.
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

// The library's resolver rules (the launcher's own carry the same behaviour): input made relative to root by
// whole segments, then normalised by the package entry-name rules.
bool NormalizeResolverInputPath(const std::string &input, const std::string &root, std::string &out);

// The resolver over a package: folders at or below logical_data_path (both normalised) map below archive_root.
AssetsFolderResolver MakeArchiveFolderResolver(std::string root, std::string package, std::string logical_data_path,
                                               std::string archive_root);

} // namespace qv
