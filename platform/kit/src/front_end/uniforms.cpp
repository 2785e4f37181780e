// Uniforms: one per name, counted; every creation of a name takes one more reference. A name lives with
// one type: asking for it with another gives the invalid handle.
#include "platform/kit/src/front_end/state.h"

#include <algorithm>
#include <cstring>

namespace bgfx {

using namespace qv::kit;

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
		UniformRecord *u = s.uniforms.get(found->second);
		// A handle of the first type would have callers' values read as that type's floats.
		if (u->type != type) {
			warn("createUniform: '%s' already exists with another type", name);
			return handle;
		}
		u->num = std::max(u->num, num);
		++u->refs;
		handle.idx = found->second;
		return handle;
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
	s.uniform_names.erase(u->name);
	s.uniforms.kill(handle.idx);
}

} // namespace bgfx
