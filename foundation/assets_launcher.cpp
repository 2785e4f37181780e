/*
 * Mounts a data folder and a package together, and builds the resolver that maps folder paths
 * under a logical data path to their place inside the package. The sync call removes the earlier
 * mounts, checks both archive paths, then adds the folder, the package and last the resolver; the
 * unsync call takes the three away. The resolver first reduces each path to a normalised form
 * relative to the root.
 */
#include "foundation/assets_launcher.h"

#include "foundation/archive.h"
#include "foundation/path.h"

namespace qv {

bool NormalizeResolverInputPath(const std::string &input, const std::string &root, std::string &out) {
	std::string path = CleanPath(input);
	if (path.empty())
		return false;
	if (IsPathAbsolute(path)) {
		// By whole segments: with the root /r, /rdata is not inside it.
		const std::string clean_root = CleanPath(root);
		// An empty root lets every absolute path through. The size test comes first, so the index
		// that looks for the slash stays inside the string.
		bool inside = clean_root.empty() || path == clean_root ||
		              (path.size() > clean_root.size() && path.compare(0, clean_root.size(), clean_root) == 0 &&
		               path[clean_root.size()] == '/');
		if (!inside)
			return false;
		path = PathStripPrefix(path, root);
	}
	return NormalizeArchivePrefix(path, out);
}

AssetsFolderResolver MakeArchiveFolderResolver(std::string root, std::string package, std::string logical_data_path,
                                               std::string archive_root) {
	// Runs with the registry mutex held: string and path functions only.
	return [root = std::move(root), package = std::move(package), logical = std::move(logical_data_path),
	        archive_root = std::move(archive_root)](const std::string &path, AssetsFolderResolution &resolution) {
		std::string normalized;
		if (!NormalizeResolverInputPath(path, root, normalized))
			return false;
		std::string rest;
		// With the logical path "data", "data/maps" leaves the rest "maps" and "data" itself
		// leaves an empty rest; "database" fails the slash test and is refused.
		if (normalized.size() > logical.size() && normalized.compare(0, logical.size(), logical) == 0 &&
		    normalized[logical.size()] == '/')
			rest = normalized.substr(logical.size() + 1);
		else if (normalized != logical)
			return false;
		std::string prefix;
		if (!JoinArchiveSegments(archive_root, rest, prefix))
			return false;
		// Assigned only after the checks have passed, so a refused path leaves the caller's
		// resolution untouched.
		resolution = {normalized, package, prefix};
		return true;
	};
}

} // namespace qv

namespace {
std::string Str(const char *s) { return s ? s : ""; }
} // namespace

bool qv_lua_sync_launcher_assets(const char *data_dir_, const char *package_, const char *root_,
                                 const char *logical_data_path_, const char *archive_root_) {
	using namespace qv;
	const std::string data_dir = Str(data_dir_), package = Str(package_), root = Str(root_);
	const std::string logical_data_path = Str(logical_data_path_), archive_root = Str(archive_root_);

	// Removing first makes the call repeatable: the registry refuses what it already holds. The package's
	// container is held meanwhile, so adding it back reuses it instead of opening and indexing it again.
	const std::shared_ptr<const void> holder = package.empty() ? nullptr : HoldAssetsPackage(package.c_str());
	ClearAssetsFolderResolver();
	if (!data_dir.empty())
		RemoveAssetsFolder(data_dir.c_str());
	if (!package.empty())
		RemoveAssetsPackage(package.c_str());

	std::string logical, archive;
	// The old mounts and resolver are already gone at this point, so a false return does not bring
	// them back.
	if (!logical_data_path.empty() &&
	    (!NormalizeArchivePrefix(logical_data_path, logical) || logical.empty()))
		return false;
	if (!archive_root.empty() && !NormalizeArchivePrefix(archive_root, archive))
		return false;
	if (!data_dir.empty() && !AddAssetsFolder(data_dir.c_str()))
		return false;
	if (!package.empty() && !AddAssetsPackage(package.c_str()))
		return false;
	// Installed last, so data_dir above is mounted as a plain directory even when it does not
	// exist; only folders added later can be resolved into the package.
	if (!package.empty() && !logical.empty())
		SetAssetsFolderResolver(MakeArchiveFolderResolver(root, package, logical, archive));
	return true;
}

// Pass the same strings as to the sync call, because mounts are matched by their exact text.
// Anything not mounted is simply skipped.
void qv_lua_unsync_launcher_assets(const char *data_dir_, const char *package_) {
	const std::string data_dir = Str(data_dir_), package = Str(package_);
	qv::ClearAssetsFolderResolver();
	if (!data_dir.empty())
		qv::RemoveAssetsFolder(data_dir.c_str());
	if (!package.empty())
		qv::RemoveAssetsPackage(package.c_str());
}
