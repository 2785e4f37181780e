// The bootstrap file: bootstrap.json or launcher.json, parsed into a LauncherConfig.
#include "launcher/launcher_app.h"

#include <nlohmann/json.hpp>

#include "foundation/json_nesting.h"
#include "foundation/path.h"

namespace qv::launcher_app {

namespace {

// Strings come back without their JSON quotes. Whatever is no boolean, string or integer is
// written as compact JSON, so null becomes "null" and [1, 2] becomes "[1,2]".
std::string ArgumentText(const nlohmann::json &value) {
	if (value.is_boolean())
		return value.get<bool>() ? "true" : "false";
	if (value.is_string())
		return value.get<std::string>();
	if (value.is_number_integer()) // signed and unsigned alike, read as a signed 64-bit value
		return std::to_string(value.get<int64_t>());
	return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Fills config as it goes, so after a false return it may be half written and must not be used.
// Absent optional keys keep the defaults of LauncherConfig, while a present key of the wrong type
// is an error.
bool ParseJsonConfig(const nlohmann::json &root, LauncherConfig &config, std::string &error) {
	if (!root.is_object()) {
		error = "configuration root must be a JSON object";
		return false;
	}

	auto entry = root.find("entry");
	auto script = root.find("script");
	// An 'entry' that is not a string falls through to 'script', but an empty string does not:
	// {"entry": "", "script": "main.lua"} takes the empty entry and fails the check below.
	if (entry != root.end() && entry->is_string())
		config.entry = entry->get<std::string>();
	else if (script != root.end() && script->is_string())
		config.entry = script->get<std::string>();
	if (config.entry.empty()) {
		error = "configuration must define a string field named 'entry' or 'script'";
		return false;
	}

	if (auto args = root.find("args"); args != root.end()) {
		if (!args->is_array()) {
			error = "'args' must be an array";
			return false;
		}
		// Kept in file order; RunWithMountedAssets appends its --assets-source argument after
		// these.
		for (const auto &value : *args)
			config.args.push_back(ArgumentText(value));
	}

	if (auto assets = root.find("assets"); assets != root.end()) {
		if (!assets->is_object()) {
			error = "'assets' must be a JSON object";
			return false;
		}
		if (auto v = assets->find("logical_data_path"); v != assets->end()) {
			if (!v->is_string()) {
				error = "'assets.logical_data_path' must be a string";
				return false;
			}
			config.assets.logical_data_path = v->get<std::string>();
		}
		if (auto v = assets->find("archive_root"); v != assets->end()) {
			if (!v->is_string()) {
				error = "'assets.archive_root' must be a string";
				return false;
			}
			config.assets.archive_root = v->get<std::string>();
		}
		if (auto v = assets->find("pass_mode_argument"); v != assets->end()) {
			if (!v->is_boolean()) {
				error = "'assets.pass_mode_argument' must be a boolean";
				return false;
			}
			config.assets.pass_mode_argument = v->get<bool>();
		}
	}

	if (auto runtime = root.find("runtime"); runtime != root.end()) {
		if (!runtime->is_object()) {
			error = "'runtime' must be a JSON object";
			return false;
		}
		if (auto v = runtime->find("hidpi"); v != runtime->end()) {
			if (!v->is_boolean()) {
				error = "'runtime.hidpi' must be a boolean";
				return false;
			}
			config.runtime.hidpi = v->get<bool>();
		}
	}

	// Both paths are checked after the whole object is read, so the defaults pass through the same
	// rules as configured values. The data path must name something below the root, hence the
	// extra test for empty.
	std::string normalized;
	if (!NormalizeRelativeAssetPath(config.assets.logical_data_path, normalized) || normalized.empty()) {
		error = "'assets.logical_data_path' must be a relative path inside the asset root";
		return false;
	}
	config.assets.logical_data_path = normalized;

	// Empty is allowed here: it is the default, and for a package it asks
	// FinalizeConfigForMountedAssets to infer the root.
	if (!NormalizeRelativeAssetPath(config.assets.archive_root, normalized)) {
		error = "'assets.archive_root' must be a relative archive path";
		return false;
	}
	config.assets.archive_root = normalized;
	return true;
}

} // namespace

bool ParseConfig(const std::string &text, const std::string &display_path, LauncherConfig &config, std::string &error) {
	// Caught before parsing so that the message says the file is empty instead of reporting a
	// syntax error.
	if (text.empty()) {
		error = "configuration file is empty: " + display_path;
		return false;
	}
	// The library writes an argument's text back out by recursion, one call per level.
	if (JsonTextNestsDeeperThan(text, kMaxJsonNesting)) {
		error = "invalid JSON in " + display_path + ": arrays and objects nest deeper than " +
		        std::to_string(kMaxJsonNesting) + " levels";
		return false;
	}
	try {
		// The last two arguments turn exceptions on and keep comments forbidden, so a // line in
		// the file is a syntax error that ends up in the handler below.
		auto root = nlohmann::json::parse(text, nullptr, true, false);
		// Stays inside the try block because turning arguments into text can throw the library's
		// exceptions as well.
		return ParseJsonConfig(root, config, error);
	} catch (const nlohmann::json::exception &e) {
		error = "invalid JSON in " + display_path + ": " + e.what();
		return false;
	}
}

bool FinalizeConfigForMountedAssets(const MountedAssets &mounted, const std::string &config_asset,
	const std::string &display_path, LauncherConfig &config, std::string &error) {
	// A folder needs no archive root, and a configured one is never overridden.
	if (mounted.source == LAS_Folder || !config.assets.archive_root.empty())
		return true;
	std::string inferred;
	// The root is inferred from where the configuration was found, so a package whose file is
	// data/bootstrap.json can name its entry script relative to that file. A configuration at the
	// top level leaves the root empty, which is valid.
	if (!NormalizeRelativeAssetPath(CutFileName(config_asset), inferred)) {
		error = "invalid inferred archive root from configuration path: " + display_path;
		return false;
	}
	config.assets.archive_root = inferred;
	return true;
}

} // namespace qv::launcher_app
