// The launcher's path rules for its lookups and its installation of the archive folder resolver.
#include "launcher/launcher_app.h"

#include "foundation/archive.h"
#include "foundation/assets.h"
#include "foundation/assets_launcher.h"

namespace qv::launcher_app {

// The launcher's relative paths follow the package entry-name rules exactly.
bool NormalizeRelativeAssetPath(const std::string &path, std::string &out) { return NormalizeArchivePrefix(path, out); }

bool JoinArchivePath(const std::string &archive_root, const std::string &relative_path, std::string &out) {
	return JoinArchiveSegments(archive_root, relative_path, out);
}

bool NormalizeResolverInputPath(const std::string &input, const std::string &root, std::string &out) {
	return qv::NormalizeResolverInputPath(input, root, out);
}

bool InstallArchiveFolderResolver(const MountedAssets &mounted, const LauncherConfig &config) {
	if (mounted.source != LAS_Folder && !mounted.package.empty())
		SetAssetsFolderResolver(MakeArchiveFolderResolver(mounted.root, mounted.package,
			config.assets.logical_data_path, config.assets.archive_root));
	else
		ClearAssetsFolderResolver();
	return true;
}

} // namespace qv::launcher_app
