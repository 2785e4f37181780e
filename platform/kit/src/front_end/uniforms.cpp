// Uniforms: one per name, counted; every creation of a name takes one more reference. A name lives with
// one type: asking for it with another gives the invalid handle. A uniform destroyed in the frame being
// recorded keeps its name and handle until the frame has run, and a creation of that name before then
// brings it back.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>
#include <cstring>

namespace bgfx {

using namespace qv::kit;

namespace {
const char *type_name(UniformType::Enum type) {
	switch (type) {
	case UniformType::Sampler:
		return "sampler";
	case UniformType::Vec4:
		return "vec4";
	case UniformType::Mat3:
		return "mat3";
	case UniformType::Mat4:
		return "mat4";
	default:
		return "binding";
	}
}
} // namespace

UniformHandle createUniform(const char *name, UniformType::Enum type, uint16_t num) {
	State &s = state();
	UniformHandle handle = BGFX_INVALID_HANDLE;
	if (!s.up || !name || !*name || unsigned(type) >= UniformType::Count || type == UniformType::End)
		return handle;
	if (std::strlen(name) >= sizeof(UniformInfo::name)) {
		warn("createUniform: name '%.32s...' is too long", name);
		return handle;
	}
	num = std::max<uint16_t>(num, 1);
	if (auto found = s.uniform_names.find(name); found != s.uniform_names.end()) {
		UniformRecord *u = s.uniforms.held(found->second);
		const bool dying = !s.uniforms.get(found->second);
		if (u->type == type) {
			// Loads that make and destroy the same uniforms many times between frames would otherwise fill
			// the pool with dying slots.
			s.uniforms.revive(found->second);
			u->num = std::max(u->num, num);
			++u->refs;
			handle.idx = found->second;
			return handle;
		}
		if (!dying) {
			// A handle of the first type would have callers' values read as that type's floats.
			warn("createUniform: '%s' already exists with another type: %s x%u, not %s x%u", name, type_name(u->type),
			     unsigned(u->num), type_name(type), unsigned(num));
			return handle;
		}
		s.uniform_names.erase(found); // a new uniform of that name; the dying one serves out its frame
	}
	handle.idx = s.uniforms.create();
	if (!isValid(handle)) {
		warn("createUniform: no room for '%s'", name);
		return handle;
	}
	UniformRecord *u = s.uniforms.get(handle.idx);
	*u = {name, type, num, 1};
	if (!s.backend->create_uniform(handle, {name, type, num})) {
		s.uniforms.drop(handle.idx);
		return UniformHandle BGFX_INVALID_HANDLE;
	}
	s.uniform_names[name] = handle.idx;
	return handle;
}

// An unknown handle gives an empty name, which createUniform refuses.
void getUniformInfo(UniformHandle handle, UniformInfo &info) {
	std::memset(info.name, 0, sizeof info.name);
	info.type = UniformType::Count;
	info.num = 0;
	if (UniformRecord *u = state().uniforms.get(handle.idx)) {
		std::memcpy(info.name, u->name.data(), u->name.size());
		info.type = u->type;
		info.num = u->num;
	}
}

void destroy(UniformHandle handle) {
	State &s = state();
	UniformRecord *u = s.uniforms.get(handle.idx);
	if (!u || --u->refs > 0)
		return;
	s.uniforms.kill(handle.idx); // its name stays mapped until the slot is freed, for createUniform to revive
}

} // namespace bgfx
