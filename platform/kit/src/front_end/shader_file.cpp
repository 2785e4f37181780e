/*
 * Turns the bytes of a compiled shader into a ShaderDesc, or refuses them with a short reason. The
 * header is checked first, then the uniform table and the code are read through a Cursor that only
 * moves forward. Its failure flag sticks, so a run of reads can be checked once at the end. Names
 * and code are copied into the description, which does not point into the input afterwards.
 */
#include "platform/kit/src/front_end/shader_file.h"

#include <cstring>

namespace qv::kit {

namespace {

// Little-endian reads that never pass the end; any short read marks the whole read failed.
struct Cursor {
	const uint8_t *data;
	uint32_t size;
	uint32_t at = 0;
	bool ok = true;

	bool take(void *out, uint32_t n) {
		// Comparing with the bytes left, not at + n with size, cannot wrap, since at never exceeds
		// size. On failure out is untouched, so the readers below return 0.
		if (!ok || size - at < n) {
			ok = false;
			return false;
		}
		std::memcpy(out, data + at, n);
		at += n;
		return true;
	}
	uint8_t u8() {
		uint8_t v = 0;
		take(&v, 1);
		return v;
	}
	uint16_t u16() {
		uint8_t b[2] = {};
		take(b, 2);
		return uint16_t(b[0] | b[1] << 8);
	}
	uint32_t u32() {
		uint8_t b[4] = {};
		take(b, 4);
		return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
	}
};

// The position in this list is cast to Predefined, so both must keep the same order.
const char *const kPredefined[] = {"u_viewRect", "u_viewTexel", "u_view",          "u_invView",
                                   "u_proj",     "u_invProj",   "u_viewProj",      "u_invViewProj",
                                   "u_model",    "u_modelView", "u_modelViewProj", "u_alphaRef4"};

} // namespace

Predefined predefined_uniform(const std::string &name) {
	for (size_t i = 0; i < sizeof kPredefined / sizeof *kPredefined; ++i)
		if (name == kPredefined[i])
			return Predefined(i);
	return Predefined::None;
}

// When it returns false, why is set and desc may be partly filled.
bool parse_shader_file(const uint8_t *data, uint32_t size, bool compute_supported, ShaderDesc &desc, const char *&why) {
	desc = ShaderDesc{};
	if (!data || size < 4) {
		why = "shorter than its header";
		return false;
	}
	Cursor in{data, size};
	desc.kind = char(in.u8());
	uint8_t s0 = in.u8(), s1 = in.u8();
	desc.version = in.u8();
	if (s0 != 'S' || s1 != 'H' || (desc.kind != 'V' && desc.kind != 'F' && desc.kind != 'C')) {
		why = "not a compiled shader";
		return false;
	}
	if (desc.kind == 'C' ? desc.version < 3 : desc.version < 5) {
		why = "version too old";
		return false;
	}
	if (desc.kind == 'C' && !compute_supported) {
		why = "compute shader on a renderer without compute";
		return false;
	}
	desc.input_hash = in.u32();
	desc.output_hash = desc.version >= 6 ? in.u32() : desc.input_hash;
	// The 7 bytes are name length, type and num at 1 each, plus two 16-bit register fields, with
	// an empty name. With 20 bytes left, a count of 3 is refused.
	uint16_t count = in.u16();
	// Each entry takes at least 7 bytes: refuse counts the file cannot hold before reserving.
	if (!in.ok || count > (size - in.at) / 7) {
		why = "uniform table runs past the end";
		return false;
	}
	desc.uniforms.reserve(count);
	for (uint16_t i = 0; i < count && in.ok; ++i) {
		ShaderUniform u;
		uint8_t length = in.u8();
		u.name.resize(length);
		in.take(u.name.data(), length);
		uint8_t type = in.u8();
		// One byte holds both: 0x12 gives type 2 and flags 0x10.
		u.type = type & 0x0f;
		u.flags = type & 0xf0;
		u.num = in.u8();
		u.reg_index = in.u16();
		u.reg_count = in.u16();
		if (desc.version >= 8) {
			u.texture_component = in.u8();
			u.texture_dimension = in.u8();
		}
		if (desc.version >= 10)
			u.texture_format = in.u16();
		if (u.type >= bgfx::UniformType::Count) {
			why = "unknown uniform type";
			return false;
		}
		u.predefined = predefined_uniform(u.name);
		desc.uniforms.push_back(std::move(u));
	}
	if (!in.ok) {
		why = "uniform table runs past the end";
		return false;
	}
	uint32_t code_size = in.u32();
	// The order guards the subtraction: code_size is known to fit before it is taken off. At least
	// one byte must remain for the terminating zero; bytes after that are ignored.
	if (!in.ok || code_size > size - in.at || size - in.at - code_size < 1) {
		why = "code runs past the end";
		return false;
	}
	desc.code.assign(reinterpret_cast<const char *>(data + in.at), code_size);
	in.at += code_size;
	if (in.u8() != 0) {
		why = "code is not terminated";
		return false;
	}
	return true;
}

} // namespace qv::kit
