/*
 * Reads and writes the JSON settings kept beside a resource, and turns those of a texture into
 * bgfx flags. Typed reads and writes address a value by a path built from profile and key, and the
 * reads fall back to the "default" profile; GetMetaTag walks the members itself instead. The
 * texture functions load the sidecar, then translate its filter, wrap and sRGB settings into one
 * flag word. The setters change only the json in memory; SaveResourceMetaToFile is a separate
 * step.
 */
#include "engine/render/resource_meta.h"

#include <bgfx/bgfx.h>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/profiler.h"

namespace qv {

// For key "wrap-U" and profile "low", "profiles/low/wrap-U" is tried first, then
// "profiles/default/wrap-U"; false means neither gave a value.
bool GetMetaValue(const json &meta, const std::string &key, std::string &out, const std::string &profile) {
	return GetMetaValueT(meta, key, out, profile);
}
bool GetMetaValue(const json &meta, const std::string &key, bool &out, const std::string &profile) {
	return GetMetaValueT(meta, key, out, profile);
}
bool GetMetaValue(const json &meta, const std::string &key, int &out, const std::string &profile) {
	return GetMetaValueT(meta, key, out, profile);
}
bool GetMetaValue(const json &meta, const std::string &key, float &out, const std::string &profile) {
	return GetMetaValueT(meta, key, out, profile);
}

bool GetMetaTag(const json &meta, const std::string &key, const json *&out, const std::string &profile) {
	out = nullptr;
	static const std::string profiles = "profiles";
	const json *at = &meta;
	// Each level must be an object before its member is looked up, so a null meta fails at the
	// first step. out stays null until all three levels are found; it then points into meta, and
	// is good only while meta lives and that value stays in place.
	for (const std::string *member : {&profiles, &profile, &key}) {
		if (!at->is_object())
			return false;
		const auto found = at->find(*member);
		if (found == at->end())
			return false;
		at = &*found;
	}
	out = at;
	return true;
}

void SetMetaValue(json &meta, const std::string &key, const std::string &value, const std::string &profile) {
	SetJsonValue(meta, MetaKeyPath(key, profile), value);
}
// Without this overload a string literal would pick the bool one, since pointer to bool is a
// standard conversion and wins over building a std::string.
void SetMetaValue(json &meta, const std::string &key, const char *value, const std::string &profile) {
	SetJsonValue(meta, MetaKeyPath(key, profile), value);
}
void SetMetaValue(json &meta, const std::string &key, bool value, const std::string &profile) {
	SetJsonValue(meta, MetaKeyPath(key, profile), value);
}
void SetMetaValue(json &meta, const std::string &key, int value, const std::string &profile) {
	SetJsonValue(meta, MetaKeyPath(key, profile), value);
}
void SetMetaValue(json &meta, const std::string &key, float value, const std::string &profile) {
	SetJsonValue(meta, MetaKeyPath(key, profile), value);
}

json LoadResourceMeta(const Reader &reader, const ReadProvider &provider, const std::string &name) {
	// The suffix is added after the full name, extension included: "rock.png" has its settings in
	// "rock.png.meta".
	return LoadJson(reader, provider, (name + ".meta").c_str());
}

json LoadResourceMetaFromFile(const std::string &name) {
	return LoadResourceMeta(g_file_reader, g_file_read_provider, name);
}

json LoadResourceMetaFromAssets(const std::string &name) {
	return LoadResourceMeta(g_assets_reader, g_assets_read_provider, name);
}

bool SaveResourceMetaToFile(const std::string &name, const json &meta) {
	return SaveJsonToFile(meta, (name + ".meta").c_str());
}

namespace {

uint64_t FilterBits(const std::string &v, uint64_t point, uint64_t anisotropic) {
	// Linear needs no bit: it is how bgfx filters when neither point nor anisotropic is set.
	if (v == "Linear")
		return 0;
	return v == "Nearest" ? point : anisotropic;
}

uint64_t WrapBits(const std::string &v, uint64_t clamp, uint64_t border, uint64_t mirror) {
	if (v == "Clamp")
		return clamp;
	if (v == "Border")
		return border;
	return v == "Mirror" ? mirror : 0;
}

} // namespace

uint64_t LoadTextureMeta(const Reader &reader, const ReadProvider &provider, const std::string &name, bool) {
	ProfilerPerfSection section("LoadTextureMeta", name);
	const json meta = LoadResourceMeta(reader, provider, name);
	uint64_t flags = 0;

	// One string each for the filters and the wraps: a value absent the second time keeps the first.
	std::string filter;
	GetMetaValue(meta, "min-filter", filter, "default");
	flags |= FilterBits(filter, BGFX_SAMPLER_MIN_POINT, BGFX_SAMPLER_MIN_ANISOTROPIC);
	// With only "min-filter": "Nearest" present, filter still holds "Nearest" here and both point
	// bits are set. With neither present it is empty, which gives both anisotropic bits, 128 + 512
	// = 640.
	GetMetaValue(meta, "mag-filter", filter, "default");
	flags |= FilterBits(filter, BGFX_SAMPLER_MAG_POINT, BGFX_SAMPLER_MAG_ANISOTROPIC);

	std::string wrap;
	GetMetaValue(meta, "wrap-U", wrap, "default");
	flags |= WrapBits(wrap, BGFX_SAMPLER_U_CLAMP, BGFX_SAMPLER_U_BORDER, BGFX_SAMPLER_U_MIRROR);
	// Reading U before V matters: a lone "wrap-U" sets both directions, while a lone "wrap-V"
	// leaves U on repeat.
	GetMetaValue(meta, "wrap-V", wrap, "default");
	flags |= WrapBits(wrap, BGFX_SAMPLER_V_CLAMP, BGFX_SAMPLER_V_BORDER, BGFX_SAMPLER_V_MIRROR);

	bool srgb = false;
	GetMetaValue(meta, "sRGB", srgb, "default");
	if (srgb)
		flags |= BGFX_TEXTURE_SRGB;
	return flags;
}

uint64_t LoadTextureMetaFromFile(const std::string &name, bool silent) {
	return LoadTextureMeta(g_file_reader, g_file_read_provider, name, silent);
}

uint64_t LoadTextureMetaFromAssets(const std::string &name, bool silent) {
	return LoadTextureMeta(g_assets_reader, g_assets_read_provider, name, silent);
}

// The second name passes false: the sidecar is opened silently either way.
uint64_t LoadTextureFlags(const Reader &reader, const ReadProvider &provider, const std::string &name, bool) {
	return LoadTextureMeta(reader, provider, name, false);
}

uint64_t LoadTextureFlagsFromFile(const std::string &name, bool) { return LoadTextureMetaFromFile(name, false); }

uint64_t LoadTextureFlagsFromAssets(const std::string &name, bool) { return LoadTextureMetaFromAssets(name, false); }

} // namespace qv
