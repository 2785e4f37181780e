// Resource meta files: the JSON sidecar N + ".meta" of a resource N holds settings by profile,
// {"profiles": {P: {K: value}}}, "default" being the fallback profile.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/json.h"

namespace qv {

inline constexpr char kMetaProfilesPrefix[] = "profiles/";

// The key path of a meta value: "profiles/" + profile + "/" + key.
inline std::string MetaKeyPath(const std::string &key, const std::string &profile) {
	return kMetaProfilesPrefix + profile + "/" + key;
}

// The key in the profile, else the key in profile "default".
template <typename T> bool GetMetaValueT(const json &meta, const std::string &key, T &out, const std::string &profile) {
	return GetJsonValueT(meta, MetaKeyPath(key, profile), out) || GetJsonValueT(meta, MetaKeyPath(key, "default"), out);
}

bool GetMetaValue(const json &meta, const std::string &key, std::string &out, const std::string &profile);
bool GetMetaValue(const json &meta, const std::string &key, bool &out, const std::string &profile);
bool GetMetaValue(const json &meta, const std::string &key, int &out, const std::string &profile);
bool GetMetaValue(const json &meta, const std::string &key, float &out, const std::string &profile);

// The value of the key in that profile, whatever its type; no fallback: false and null when absent.
bool GetMetaTag(const json &meta, const std::string &key, const json *&out, const std::string &profile);

// Written in that profile only.
void SetMetaValue(json &meta, const std::string &key, const std::string &value, const std::string &profile);
void SetMetaValue(json &meta, const std::string &key, const char *value, const std::string &profile);
void SetMetaValue(json &meta, const std::string &key, bool value, const std::string &profile);
void SetMetaValue(json &meta, const std::string &key, int value, const std::string &profile);
void SetMetaValue(json &meta, const std::string &key, float value, const std::string &profile);

// The sidecar of the name, opened silently: null when missing (nothing logged) or broken ("JSON error: %1").
json LoadResourceMeta(const Reader &reader, const ReadProvider &provider, const std::string &name);
json LoadResourceMetaFromFile(const std::string &name);
json LoadResourceMetaFromAssets(const std::string &name);

bool SaveResourceMetaToFile(const std::string &name, const json &meta);

// Kit texture flags from the sidecar's "default" profile: "min-filter", "mag-filter" ("Linear", "Nearest",
// else anisotropic; an absent mag-filter follows min-filter), "wrap-U", "wrap-V" ("Clamp", "Border",
// "Mirror", else repeat; an absent wrap-V follows wrap-U) and "sRGB". Without a usable sidecar: 640
// (anisotropic both ways, repeat, no sRGB). The sidecar is always opened silently.
uint64_t LoadTextureMeta(const Reader &reader, const ReadProvider &provider, const std::string &name, bool silent);
uint64_t LoadTextureMetaFromFile(const std::string &name, bool silent);
uint64_t LoadTextureMetaFromAssets(const std::string &name, bool silent);

// The same as LoadTextureMeta under a second name.
uint64_t LoadTextureFlags(const Reader &reader, const ReadProvider &provider, const std::string &name, bool silent);
uint64_t LoadTextureFlagsFromFile(const std::string &name, bool silent);
uint64_t LoadTextureFlagsFromAssets(const std::string &name, bool silent);

} // namespace qv
