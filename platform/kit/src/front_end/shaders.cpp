// Shaders and programs. A shader holds one reference on each uniform it names; a program holds
// one on each of its shaders, and destroyShaders hands the creator's reference over to it.
#include "platform/kit/src/front_end/shader_file.h"
#include "platform/kit/src/front_end/state.h"

namespace qv::kit {

// Clearing each handle after its destroy lets a second pass over the same desc do nothing.
// Uniforms that never got a handle, such as predefined ones, are skipped.
static void release_uniforms(ShaderDesc &desc) {
	for (ShaderUniform &u : desc.uniforms)
		if (isValid(u.handle)) {
			bgfx::destroy(u.handle);
			u.handle = BGFX_INVALID_HANDLE;
		}
}

// Takes one reference off and frees the shader when none is left. A handle without a record is
// ignored, which the invalid fragment handle of compute programs relies on.
static void release_shader(bgfx::ShaderHandle handle) {
	State &s = state();
	ShaderRecord *sh = s.shaders.get(handle.idx);
	if (!sh || --sh->refs > 0)
		return;
	release_uniforms(sh->desc);
	s.shaders.kill(handle.idx);
}

// The flag lets the creator's reference go just once, so destroying a shader twice cannot eat a
// reference that a program holds. For a shader in two programs, refs goes from 3 to 2 here and
// reaches 0 when both programs are gone.
static void give_up_creator_ref(bgfx::ShaderHandle handle) {
	ShaderRecord *sh = state().shaders.get(handle.idx);
	if (sh && sh->creator_ref) {
		sh->creator_ref = false;
		release_shader(handle);
	}
}

// Callers must have checked that vs, and fs when it is valid, are live: their records are used
// below without a null test.
static bgfx::ProgramHandle make_program(bgfx::ShaderHandle vs, bgfx::ShaderHandle fs) {
	State &s = state();
	bgfx::ProgramHandle handle = {s.programs.create()};
	ProgramRecord *p = s.programs.get(handle.idx);
	if (!p) {
		warn("createProgram: no room for another program");
		return handle;
	}
	*p = {vs, fs};
	if (!s.backend->create_program(handle, vs, fs)) {
		s.programs.drop(handle.idx);
		return bgfx::ProgramHandle BGFX_INVALID_HANDLE;
	}
	// References are taken after the back end has accepted the program, so the failure path has
	// none to undo.
	++s.shaders.get(vs.idx)->refs;
	if (isValid(fs))
		++s.shaders.get(fs.idx)->refs;
	return handle;
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

ShaderHandle createShader(const Memory *mem) {
	State &s = state();
	ShaderHandle handle = BGFX_INVALID_HANDLE;
	// Comes before the checks so that the memory is also released when the shader is refused.
	consume(mem);
	if (!s.up || !mem)
		return handle;
	ShaderDesc desc;
	const char *why = "";
	if (!parse_shader_file(mem->data, mem->size, s.caps.supported & BGFX_CAPS_COMPUTE, desc, why)) {
		warn("createShader: refused, %s", why);
		return handle;
	}
	handle.idx = s.shaders.create();
	ShaderRecord *sh = s.shaders.get(handle.idx);
	if (!sh) {
		warn("createShader: no room for another shader");
		return handle;
	}
	// Each creation takes one reference by name, given back in release_uniforms. A uniform that
	// createUniform refuses keeps an invalid handle and does not stop the shader.
	for (ShaderUniform &u : desc.uniforms)
		if (u.predefined == Predefined::None && u.type != UniformType::End)
			u.handle = createUniform(u.name.c_str(), UniformType::Enum(u.type), u.reg_count);
	if (!s.backend->create_shader(handle, desc)) {
		release_uniforms(desc);
		s.shaders.drop(handle.idx);
		return ShaderHandle BGFX_INVALID_HANDLE;
	}
	sh = s.shaders.get(handle.idx);
	sh->desc = std::move(desc);
	sh->refs = 1;
	sh->creator_ref = true;
	return handle;
}

void setName(ShaderHandle handle, const char *name, int32_t len) {
	if (ShaderRecord *sh = state().shaders.get(handle.idx))
		sh->name = name_of(name, len);
}

void destroy(ShaderHandle handle) { give_up_creator_ref(handle); }

// The vertex shader's output hash must equal the fragment shader's input hash.
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders) {
	if (!isValid(fsh))
		return createProgram(vsh, destroyShaders);
	State &s = state();
	ProgramHandle handle = BGFX_INVALID_HANDLE;
	ShaderRecord *vs = s.shaders.get(vsh.idx);
	ShaderRecord *fs = s.shaders.get(fsh.idx);
	if (vs && fs && vs->desc.kind == 'V' && fs->desc.kind == 'F') {
		if (vs->desc.output_hash == fs->desc.input_hash)
			handle = make_program(vsh, fsh);
		else
			warn("createProgram: vertex output hash %08x differs from fragment input hash %08x", vs->desc.output_hash,
			     fs->desc.input_hash);
	}
	// Runs whether or not a program was made. On success the program already holds its own
	// reference, so refs goes from 2 to 1 and the shader lives on; on failure it goes from 1 to 0
	// and the shader is freed.
	if (destroyShaders) {
		give_up_creator_ref(vsh);
		give_up_creator_ref(fsh);
	}
	return handle;
}

ProgramHandle createProgram(ShaderHandle csh, bool destroyShader) {
	State &s = state();
	ProgramHandle handle = BGFX_INVALID_HANDLE;
	ShaderRecord *cs = s.shaders.get(csh.idx);
	if (cs && cs->desc.kind == 'C')
		handle = make_program(csh, BGFX_INVALID_HANDLE);
	if (destroyShader)
		give_up_creator_ref(csh);
	return handle;
}

void destroy(ProgramHandle handle) {
	State &s = state();
	ProgramRecord *p = s.programs.get(handle.idx);
	if (!p)
		return;
	// Copied so that the shader handles do not depend on the slot once it is killed.
	ProgramRecord record = *p;
	s.programs.kill(handle.idx);
	release_shader(record.vs);
	release_shader(record.fs);
}

} // namespace bgfx
