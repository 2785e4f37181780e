// The launcher program: mounts the game data, reads the bootstrap file and hosts the entry script.
#pragma once

#include <string>
#include <vector>

namespace qv::launcher_app {

enum LauncherAssetsSource : int { LAS_None = 0, LAS_Folder = 1, LAS_Zip = 2, LAS_Legacy = 3 };

struct MountedAssets {
	LauncherAssetsSource source = LAS_None;
	std::string root;     // working directory at start
	std::string data_dir; // full path of the mounted data folder, if any
	std::string package;  // full path of the mounted package, if any
};

struct LauncherConfig {
	std::string entry;
	std::vector<std::string> args;
	struct Assets {
		std::string logical_data_path = "data";
		std::string archive_root;
		bool pass_mode_argument = false;
	} assets;
	struct Runtime {
		bool hidpi = true;
	} runtime;
};

const char *GetAssetsSourceName(LauncherAssetsSource source);

// Data mounting and lookup.
bool MountLauncherAssets(const std::string &root, MountedAssets &mounted);
void UnmountLauncherAssets(const MountedAssets &mounted);
bool LoadLauncherConfigAsset(const MountedAssets &mounted, std::string &config_asset, std::string &config_text,
	std::string &error);
std::string ResolveAssetDisplayPath(const MountedAssets &mounted, const std::string &name);
std::vector<std::string> MakeAssetPathCandidates(const std::string &name);
bool ResolveAssetName(const std::string &name, std::string &out);
bool ResolveLauncherAssetName(const std::string &name, const std::string &archive_root, std::string &out);

// Path rules (the library's resolver carries the same). Each writes out only on success; out may be the input.
// Slashes only, no leading slash, no drive letter, no empty, "." or ".." segment; "" is the root itself.
bool NormalizeRelativeAssetPath(const std::string &path, std::string &out);
// relative_path below the (normalised) archive root; ".." never climbs into the archive root.
bool JoinArchivePath(const std::string &archive_root, const std::string &relative_path, std::string &out);
// input made relative to root (whole segments) and normalised.
bool NormalizeResolverInputPath(const std::string &input, const std::string &root, std::string &out);
// Cleared for a folder source, the resolver over the mounted package otherwise; always true.
bool InstallArchiveFolderResolver(const MountedAssets &mounted, const LauncherConfig &config);

// Bootstrap configuration.
bool ParseConfig(const std::string &text, const std::string &display_path, LauncherConfig &config, std::string &error);
bool FinalizeConfigForMountedAssets(const MountedAssets &mounted, const std::string &config_asset,
	const std::string &display_path, LauncherConfig &config, std::string &error);

// The script host.
int LauncherMain();
// The launcher's one failure line on standard error: "launcher: " and the message.
void PrintError(const std::string &message);

} // namespace qv::launcher_app
