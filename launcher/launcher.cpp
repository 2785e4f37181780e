// The launcher's main sequence and its Lua host.
#include "launcher/launcher_app.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/assets.h"
#include "foundation/assets_launcher.h"
#include "foundation/data.h"
#include "foundation/path.h"
#include "platform/glfw/window_system.h"

namespace qv::launcher_app {

// The archive root of the running entry script; the asset searcher reads it on every call.
std::string g_launcher_archive_root;

void PrintError(const std::string &message) {
	fprintf(stderr, "launcher: %s\n", message.c_str());
	fflush(stderr);
}

namespace {

void PrependPackageField(lua_State *L, const char *field, const std::vector<std::string> &entries) {
	lua_getglobal(L, "package");
	std::string value;
	for (const auto &entry : entries)
		value += entry + ";";
	lua_getfield(L, -1, field);
	if (lua_type(L, -1) == LUA_TSTRING)
		value += lua_tostring(L, -1);
	lua_pop(L, 1);
	lua_pushlstring(L, value.data(), value.size());
	lua_setfield(L, -2, field);
	lua_pop(L, 1);
}

void ConfigurePackagePaths(lua_State *L, const std::string &base, const std::string &data) {
	PrependPackageField(L, "path",
		{PathJoin(base, "?.lua"), PathJoin(base, "?/init.lua"), PathJoin(base, "quorvel/?.lua"),
			PathJoin(base, "quorvel/?/init.lua"), PathJoin(data, "?.lua"), PathJoin(data, "?/init.lua")});
	PrependPackageField(L, "cpath", {PathJoin(base, "?.dll"), PathJoin(base, "loadall.dll")});
}

// Loads an asset's bytes as a chunk; leaves the chunk or the error message on the stack.
int LoadAssetChunk(lua_State *L, const std::string &asset, const std::string &chunk_name) {
	Data data = AssetToData(asset.c_str());
	return luaL_loadbufferx(L, reinterpret_cast<const char *>(data.GetData()), data.GetSize(),
		("@" + chunk_name).c_str(), nullptr);
}

int PushTextBody(lua_State *L) {
	const auto *text = static_cast<const std::string *>(lua_touserdata(L, 1));
	lua_pushlstring(L, text->data(), text->size());
	return 1;
}

// Pushes text in protected mode, so that a memory error cannot jump over the C++ objects alive around it;
// false then, with the error value on top instead.
bool PushTextProtected(lua_State *L, const std::string &text) {
	lua_pushcfunction(L, PushTextBody);
	lua_pushlightuserdata(L, const_cast<std::string *>(&text));
	return lua_pcall(L, 1, 1, 0) == LUA_OK;
}

// The search itself, with its C++ strings: pushes the chunk and the asset's name, or the line for require's
// message, and gives their count; -1 with the error to raise on top when the module was found but does not
// load or a push failed.
int FindAssetModule(lua_State *L, const char *module, size_t length) {
	std::string name(module, length);
	std::replace(name.begin(), name.end(), '.', '/');
	for (const std::string &candidate : {name + ".lua", name + "/init.lua"}) {
		std::string asset;
		if (!ResolveLauncherAssetName(candidate, g_launcher_archive_root, asset))
			continue;
		if (LoadAssetChunk(L, asset, asset) != LUA_OK) {
			// As Lua's file searcher does: a module that was found but does not load is an error of its own.
			const char *error = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "unknown Lua error";
			const std::string message =
				"error loading module '" + std::string(module, length) + "' from asset '" + asset + "': " + error;
			lua_pop(L, 1);
			PushTextProtected(L, message);
			return -1;
		}
		return PushTextProtected(L, asset) ? 2 : -1;
	}
	return PushTextProtected(L, "\n\tno asset module '" + std::string(module) + "'") ? 1 : -1;
}

// Raises only once the search's strings are gone.
int AssetSearcher(lua_State *L) {
	size_t length = 0;
	const char *module = luaL_checklstring(L, 1, &length);
	const int results = FindAssetModule(L, module, length);
	return results < 0 ? lua_error(L) : results;
}

void InstallAssetSearcher(lua_State *L) {
	lua_getglobal(L, "package");
	lua_getfield(L, -1, "searchers");
	lua_Integer last = luaL_len(L, -1);
	for (lua_Integer i = last; i >= 2; --i) {
		lua_rawgeti(L, -1, i);
		lua_rawseti(L, -2, i + 1);
	}
	lua_pushcclosure(L, AssetSearcher, 0);
	lua_rawseti(L, -2, 2);
	lua_pop(L, 2);
}

int MessageHandler(lua_State *L) {
	const char *message = lua_tostring(L, 1);
	if (!message)
		message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
	luaL_traceback(L, L, message, 1);
	return 1;
}

void CreateArgTable(lua_State *L, const std::string &chunk_path, const std::vector<std::string> &args) {
	lua_createtable(L, int(args.size()), 1);
	lua_pushlstring(L, chunk_path.data(), chunk_path.size());
	lua_rawseti(L, -2, 0);
	for (size_t i = 0; i < args.size(); ++i) {
		lua_pushlstring(L, args[i].data(), args[i].size());
		lua_rawseti(L, -2, lua_Integer(i + 1));
	}
	lua_setglobal(L, "arg");
}

void ReportLuaError(lua_State *L) {
	const char *message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
	PrintError(message ? message : "unknown Lua error");
	lua_pop(L, 1);
}

bool RunLoadedChunk(lua_State *L, const std::string &chunk_path, const std::vector<std::string> &args) {
	CreateArgTable(L, chunk_path, args);

	int count = 0;
	lua_getglobal(L, "arg");
	if (lua_type(L, -1) == LUA_TTABLE) {
		lua_Integer n = luaL_len(L, -1);
		// Tested without raising, so the failure is reported as one line.
		if (n > 1000000 || !lua_checkstack(L, int(n) + 3)) {
			lua_pop(L, 2);
			PrintError("too many launcher arguments");
			return false;
		}
		int table = lua_gettop(L);
		for (lua_Integer i = 1; i <= n; ++i)
			lua_rawgeti(L, table, i);
		lua_remove(L, table);
		count = int(n);
	} else {
		lua_pop(L, 1);
	}

	int chunk = lua_gettop(L) - count;
	lua_pushcclosure(L, MessageHandler, 0);
	lua_rotate(L, chunk, 1);
	int status = lua_pcall(L, count, LUA_MULTRET, chunk);
	lua_remove(L, chunk);
	if (status != LUA_OK) {
		ReportLuaError(L);
		return false;
	}
	return true;
}

bool RunEntryPoint(lua_State *L, const MountedAssets &mounted, const LauncherConfig &config) {
	const std::string &entry = config.entry;
	std::string chunk_path;
	int status;
	if (IsPathAbsolute(entry)) {
		chunk_path = entry;
		status = luaL_loadfilex(L, entry.c_str(), nullptr);
	} else {
		std::string asset;
		if (!ResolveLauncherAssetName(entry, config.assets.archive_root, asset)) {
			PrintError("entry script not found in mounted assets: " + entry);
			return false;
		}
		chunk_path = ResolveAssetDisplayPath(mounted, asset);
		status = LoadAssetChunk(L, asset, chunk_path);
	}
	if (status != LUA_OK) {
		ReportLuaError(L);
		return false;
	}
	return RunLoadedChunk(L, chunk_path, config.args);
}

void SetGlobal(lua_State *L, const char *name, const std::string &value) {
	lua_pushlstring(L, value.data(), value.size());
	lua_setglobal(L, name);
}

void UnsyncLuaAssetsState(const MountedAssets &mounted) {
	qv_lua_unsync_launcher_assets(mounted.data_dir.c_str(), mounted.package.c_str());
}

// Everything after the mount; the caller unmounts whatever this returns.
bool RunWithMountedAssets(MountedAssets &mounted) {
	std::string config_asset, config_text, error;
	if (!LoadLauncherConfigAsset(mounted, config_asset, config_text, error)) {
		PrintError(error);
		return false;
	}
	std::string display_path = ResolveAssetDisplayPath(mounted, config_asset);
	LauncherConfig config;
	if (!ParseConfig(config_text, display_path, config, error) ||
		!FinalizeConfigForMountedAssets(mounted, config_asset, display_path, config, error)) {
		PrintError(error);
		return false;
	}

	SetHiDPIMode(config.runtime.hidpi ? HDM_On : HDM_Off);
	InstallArchiveFolderResolver(mounted, config);

	if (!qv_lua_sync_launcher_assets(mounted.data_dir.c_str(), mounted.package.c_str(), mounted.root.c_str(),
			config.assets.logical_data_path.c_str(), config.assets.archive_root.c_str())) {
		PrintError("failed to synchronize launcher assets with the Lua module");
		UnsyncLuaAssetsState(mounted);
		return false;
	}

	if (config.assets.pass_mode_argument)
		config.args.push_back(std::string("--assets-source=") + GetAssetsSourceName(mounted.source));

	const std::string &base = mounted.root;
	std::string data = PathJoin(mounted.root, config.assets.logical_data_path);

	lua_State *L = luaL_newstate();
	if (!L) {
		PrintError("failed to create Lua state");
		UnsyncLuaAssetsState(mounted);
		return false;
	}
	luaL_openlibs(L);
	ConfigurePackagePaths(L, base, data);
	InstallAssetSearcher(L);

	g_launcher_archive_root = config.assets.archive_root;
	SetGlobal(L, "LAUNCHER_DATA_DIR", mounted.data_dir);
	SetGlobal(L, "LAUNCHER_DATA_PACKAGE", mounted.package);
	SetGlobal(L, "LAUNCHER_CONFIG_PATH", display_path);
	SetGlobal(L, "LAUNCHER_ASSETS_SOURCE", GetAssetsSourceName(mounted.source));

	bool ok = RunEntryPoint(L, mounted, config);

	g_launcher_archive_root.clear();
	lua_close(L);
	UnsyncLuaAssetsState(mounted);
	return ok;
}

} // namespace

int LauncherMain() {
	MountedAssets mounted;
	if (!MountLauncherAssets(GetCurrentWorkingDirectory(), mounted)) {
		PrintError("missing data source in current working directory: expected data/, data.zip, data.gsa, or data.nac");
		return 1;
	}
	bool ok = RunWithMountedAssets(mounted);
	UnmountLauncherAssets(mounted);
	return ok ? 0 : 1;
}

} // namespace qv::launcher_app
