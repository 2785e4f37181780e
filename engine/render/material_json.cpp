// The material JSON object and the JSON names of the state enums and uniform types.
#include <iterator>

#include "engine/render/kit_release.h"
#include "engine/render/material_file.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

// The position of a text is the numeric value of its enum constant, because NameOf and ValueOf
// index with it. Reordering or inserting an entry changes what already stored materials read as.
// Entry 0 also serves as the fallback in both directions.
constexpr const char *kFaceCullingNames[] = {"disabled", "cw", "ccw"};
constexpr const char *kDepthTestNames[] = {"less", "leq", "eq", "geq", "greater", "neq", "never", "always", "disabled"};
constexpr const char *kBlendModeNames[] = {"add",    "alpha",      "darken",           "lighten",  "multiply",
                                           "opaque", "screen",     "linearburn",       "alphaRGB_addAlpha",
                                           "undefined"};
constexpr const char *kUniformTypeNames[] = {"sampler", "end", "vec4", "mat3", "mat4"};

// The "flags" texts of the material flag bits, bit 0 first.
constexpr const char *kFlagNames[] = {"EnableSkinning", "DiffuseUV1",           "SpecularUV1",
                                      "AmbientUV1",     "NormalMapInWorldSpace", "EnableAlphaCut"};

// A value outside the table gives entry 0 rather than reading past the array: with the nine depth
// test names, 9 comes out as "less".
template <size_t N> const char *NameOf(const char *const (&names)[N], int64_t value) {
	return value >= 0 && value < int64_t(N) ? names[value] : names[0];
}

// A JSON value that is not a text, or a text the table lacks, gives 0. The match is exact, so
// "Opaque" as a blend mode becomes 0, which is "add".
template <size_t N> int ValueOf(const char *const (&names)[N], const json &j) {
	if (j.is_string())
		for (size_t i = 0; i < N; ++i)
			if (j.get_ref<const std::string &>() == names[i])
				return int(i);
	return 0;
}

// The default covers a key that is absent or holds something other than a text. A text the table
// does not know still goes through from_json and gives entry 0, not default_value.
template <typename T> T GetOptionalText(const json &j, const char *key, T default_value) {
	if (!j.is_object())
		return default_value;
	const auto found = j.find(key);
	return found != j.end() && found->is_string() ? found->get<T>() : default_value;
}

// Reports, unless silent, what the reader leaves out; every message names the key path it is about.
struct JsonReport {
	bool silent;

	void Skip(const std::string &what) const {
		if (!silent)
			warn(format("Material JSON: %1").arg(what).c_str());
	}
};

// The member when it is there, warning when it is there with another JSON type than asked.
const json *FindTyped(const json &object, const char *key, json::value_t type, const JsonReport &report,
                      const std::string &where) {
	const auto found = object.find(key);
	if (found == object.end())
		return nullptr;
	const bool unsigned_ok = type == json::value_t::number_unsigned && found->is_number_unsigned();
	// Asking for a float accepts integers as well, since JSON writers may store 1.0 as 1.
	const bool number_ok = type == json::value_t::number_float && found->is_number();
	if (found->type() == type || unsigned_ok || number_ok)
		return &*found;
	report.Skip(format("%1\"%2\" has the wrong type, ignored").arg(where).arg(key).text);
	return nullptr;
}

// The numbers of "value": an array of numbers or a single number.
bool ReadFloats(const json &value, std::vector<float> &floats) {
	if (value.is_number()) {
		floats.assign(1, value.get<float>());
		return true;
	}
	if (!value.is_array())
		return false;
	// All elements are checked before the output is touched, so a refused array leaves floats as
	// it was. An empty array passes and gives no floats.
	for (const json &number : value)
		if (!number.is_number())
			return false;
	floats.clear();
	floats.reserve(value.size());
	for (const json &number : value)
		floats.push_back(number.get<float>());
	return true;
}

void ReadValues(const json &values, Material &material, const JsonReport &report) {
	for (size_t i = 0; i < values.size(); ++i) {
		const std::string where = format("values[%1]: ").arg(i).text;
		const json &entry = values[i];
		if (!entry.is_object()) {
			report.Skip(where + "not an object, skipped");
			continue;
		}
		const auto name = entry.find("name"), type = entry.find("type"), value = entry.find("value");
		std::vector<float> floats;
		// The order of the tests matters: each iterator is compared with end() before it is
		// dereferenced, and ReadFloats fills floats only once the other parts have passed.
		if (name == entry.end() || !name->is_string() || type == entry.end() || !type->is_string() ||
		    value == entry.end() || !ReadFloats(*value, floats)) {
			report.Skip(where + "needs a text \"name\", a text \"type\" and numbers in \"value\", skipped");
			continue;
		}
		uint16_t count = 1;
		// The parser stores -1 as a signed number and 2.0 as a float, so both are reported as a
		// wrong type and the count stays 1.
		if (const json *stored = FindTyped(entry, "count", json::value_t::number_unsigned, report, where)) {
			// Compared at 64 bits before narrowing; 65537 read directly as uint16_t would turn
			// into 1.
			if (stored->get<uint64_t>() <= UINT16_MAX)
				count = stored->get<uint16_t>();
			else
				report.Skip(where + "\"count\" is out of range, ignored");
		}

		const std::string &key = name->get_ref<const std::string &>();
		// Looked up only after the entry has passed its checks, so a skipped entry leaves no empty
		// value behind. A repeated name lands on the same element and overwrites it.
		Material::Value &stored = material.values[key];
		// Goes through the from_json in namespace bgfx below: an unknown type text gives value 0,
		// "sampler", without a warning.
		stored.type = type->get<bgfx::UniformType::Enum>();
		stored.count = count;
		stored.value = std::move(floats);
		ReleaseKitHandle(stored.uniform); // a repeated name: the earlier uniform is ours to give back
		if (IsRenderUp())
			stored.uniform = bgfx::createUniform(key.c_str(), stored.type, stored.count);
	}
}

void ReadTextures(const json &textures, Material &material, MaterialNameResolver &resolver, const JsonReport &report) {
	for (size_t i = 0; i < textures.size(); ++i) {
		const std::string where = format("textures[%1]: ").arg(i).text;
		const json &entry = textures[i];
		if (!entry.is_object()) {
			report.Skip(where + "not an object, skipped");
			continue;
		}
		const auto name = entry.find("name"), stage = entry.find("stage");
		// The stage must fit the 8-bit channel, so 256 is refused here instead of wrapping to 0 in
		// the narrowing read below.
		if (name == entry.end() || !name->is_string() || stage == entry.end() || !stage->is_number_unsigned() ||
		    stage->get<uint64_t>() > UINT8_MAX) {
			report.Skip(where + "needs a text \"name\" and a \"stage\" of 0 to 255, skipped");
			continue;
		}
		std::string path;
		if (const json *stored = FindTyped(entry, "path", json::value_t::string, report, where)) {
			// The nested "texture" object is consulted only when "path" is absent altogether. A
			// "path" of the wrong type is reported and does not fall back to it.
			path = stored->get<std::string>();
		} else if (entry.find("path") == entry.end()) {
			if (const json *texture = FindTyped(entry, "texture", json::value_t::object, report, where))
				if (const json *old_name = FindTyped(*texture, "name", json::value_t::string, report, where + "texture: "))
					path = old_name->get<std::string>();
		}

		const std::string &key = name->get_ref<const std::string &>();
		Material::Texture &stored = material.textures[key];
		stored.channel = stage->get<uint8_t>();
		// Without a path the reference stays as it was: none for a new name, while a repeated name
		// keeps the texture of its earlier entry and takes the new stage.
		if (!path.empty())
			stored.texture = resolver.ResolveTexture(path);
		ReleaseKitHandle(stored.uniform);
		if (IsRenderUp())
			stored.uniform = bgfx::createUniform(key.c_str(), bgfx::UniformType::Sampler, 1);
	}
}

// Quietly the default when absent; with a warning when there with another type.
template <typename T> T ReadState(const json &j, const char *key, T default_value, const JsonReport &report) {
	constexpr json::value_t type = std::is_same_v<T, bool> ? json::value_t::boolean : json::value_t::string;
	// Called only for its warning; the value itself comes from GetOptional, which applies the same
	// type test. So "write_z": 1 warns and yields the default.
	FindTyped(j, key, type, report, "");
	return GetOptional(j, key, default_value);
}

} // namespace

void to_json(json &j, const FaceCulling &culling) { j = NameOf(kFaceCullingNames, culling); }
void from_json(const json &j, FaceCulling &culling) { culling = FaceCulling(ValueOf(kFaceCullingNames, j)); }
void to_json(json &j, const DepthTest &test) { j = NameOf(kDepthTestNames, test); }
void from_json(const json &j, DepthTest &test) { test = DepthTest(ValueOf(kDepthTestNames, j)); }
void to_json(json &j, const BlendMode &mode) { j = NameOf(kBlendModeNames, mode); }
void from_json(const json &j, BlendMode &mode) { mode = BlendMode(ValueOf(kBlendModeNames, j)); }

FaceCulling GetOptional(const json &j, const char *key, FaceCulling default_value) {
	return GetOptionalText(j, key, default_value);
}
DepthTest GetOptional(const json &j, const char *key, DepthTest default_value) {
	return GetOptionalText(j, key, default_value);
}
BlendMode GetOptional(const json &j, const char *key, BlendMode default_value) {
	return GetOptionalText(j, key, default_value);
}
// Only true and false count; a number such as 0 gives the default.
bool GetOptional(const json &j, const char *key, bool default_value) {
	if (!j.is_object())
		return default_value;
	const auto found = j.find(key);
	return found != j.end() && found->is_boolean() ? found->get<bool>() : default_value;
}

// Writes onto the material it is given: named entries are replaced and flag bits are only added,
// so pass a fresh Material to get just what the JSON says. The program is resolved exactly once on
// each path, with "" when there is no usable name.
void ReadMaterial(const json &j, Material &material, MaterialNameResolver &resolver, bool silent) {
	const JsonReport report{silent};
	if (!j.is_object()) {
		report.Skip("not an object, read as a default material with program \"\"");
		material.program = resolver.ResolveProgram("");
		return;
	}
	const auto program = j.find("program");
	if (program != j.end() && program->is_string()) {
		material.program = resolver.ResolveProgram(program->get_ref<const std::string &>());
	} else {
		report.Skip("\"program\" is missing or not a text, read as \"\"");
		material.program = resolver.ResolveProgram("");
	}

	if (const json *values = FindTyped(j, "values", json::value_t::array, report, ""))
		ReadValues(*values, material, report);
	if (const json *textures = FindTyped(j, "textures", json::value_t::array, report, ""))
		ReadTextures(*textures, material, resolver, report);

	// These setters run whether or not the keys exist, so an object holding just "program" ends up
	// with clockwise culling, the "less" depth test, opaque blending and all writes on.
	SetMaterialFaceCulling(material, ReadState(j, "face_culling", FC_Clockwise, report));
	SetMaterialDepthTest(material, ReadState(j, "depth_test", DT_Less, report));
	SetMaterialBlendMode(material, ReadState(j, "blend_mode", BM_Opaque, report));
	SetMaterialWriteRGBA(material, ReadState(j, "write_r", true, report), ReadState(j, "write_g", true, report),
	                     ReadState(j, "write_b", true, report), ReadState(j, "write_a", true, report));
	SetMaterialWriteZ(material, ReadState(j, "write_z", true, report));

	// Flags add up by position in kFlagNames: ["DiffuseUV1", "EnableAlphaCut"] sets bits 1 and 5,
	// 0x22. Unknown texts and elements that are not texts are passed over without a warning.
	if (const json *flags = FindTyped(j, "flags", json::value_t::array, report, ""))
		for (const json &flag : *flags)
			for (size_t bit = 0; bit < std::size(kFlagNames); ++bit)
				if (flag.is_string() && flag.get_ref<const std::string &>() == kFlagNames[bit])
					material.flags |= uint8_t(1u << bit);
}

// Keys already in out that are not written here survive. "values" and "textures" are appended to,
// so an out that already holds them keeps its old entries in front of the new ones.
bool SaveMaterial(const Material &material, json &out, const PipelineResources &resources) {
	if (!out.is_object())
		out = json::object();
	out["program"] = resources.programs.GetName(material.program);

	for (const auto &[name, value] : material.values) {
		json entry = {{"name", name}, {"type", value.type}, {"value", value.value}};
		// One is what ReadValues assumes when the key is missing, so it is left out.
		if (value.count != 1)
			entry["count"] = value.count;
		// push_back turns a missing key into an array, so a material without values writes no
		// "values" key, which reads back as none.
		out["values"].push_back(std::move(entry));
	}
	for (const auto &[name, texture] : material.textures) {
		json entry = {{"name", name}, {"stage", texture.channel}};
		// A reference that is no longer valid has no name to store; the entry keeps its name and
		// stage and reads back without a texture.
		if (resources.textures.IsValid(texture.texture))
			entry["path"] = resources.textures.GetName(texture.texture);
		out["textures"].push_back(std::move(entry));
	}

	out["face_culling"] = GetMaterialFaceCulling(material);
	out["depth_test"] = GetMaterialDepthTest(material);
	out["blend_mode"] = GetMaterialBlendMode(material);
	bool write_r, write_g, write_b, write_a;
	GetMaterialWriteRGBA(material, write_r, write_g, write_b, write_a);
	out["write_r"] = write_r;
	out["write_g"] = write_g;
	out["write_b"] = write_b;
	out["write_a"] = write_a;
	out["write_z"] = GetMaterialWriteZ(material);

	json flags = json::array();
	// Bits beyond the named ones are not written, so they do not survive a save and load through
	// JSON.
	for (size_t bit = 0; bit < std::size(kFlagNames); ++bit)
		if (material.flags & (1u << bit))
			flags.push_back(kFlagNames[bit]);
	out["flags"] = std::move(flags);
	return true;
}

} // namespace qv

namespace bgfx {

// The JSON library finds these functions by the namespace of the enum, so they must stay in bgfx;
// in qv they would not be picked up for UniformType::Enum.
void to_json(qv::json &j, const UniformType::Enum &type) { j = qv::NameOf(qv::kUniformTypeNames, type); }
void from_json(const qv::json &j, UniformType::Enum &type) {
	type = UniformType::Enum(qv::ValueOf(qv::kUniformTypeNames, j));
}

} // namespace bgfx
