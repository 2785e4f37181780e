// Shaders compiled from the GLSL in shader files, programs linked from them, and what each program
// takes: vertex attributes by their a_* names, kit uniforms by name, the kit's predefined uniforms.
// Compute shaders give their group size in their GLSL (the file's group-size field is for Metal).
#include "platform/kit/src/front_end/shader_file.h"
#include "platform/kit/src/front_end/state.h"
#include "platform/kit/src/gl/gl.h"

#include <algorithm>
#include <cstring>

namespace qv::kit::gl {

namespace {

// Shader files carry GLSL without a version line; #line keeps the compiler's line numbers the file's.
const char kPreamble[] = "#version 450 core\n#line 1\n";

// Indexed by bgfx::Attrib, so the order must be that of the enum. create_program looks up each
// name to fill the program's attribute locations.
const char *const kAttributeNames[bgfx::Attrib::Count] = {
    "a_position",  "a_normal",    "a_tangent",   "a_bitangent", "a_color0",    "a_color1",
    "a_color2",    "a_color3",    "a_indices",   "a_weight",    "a_texcoord0", "a_texcoord1",
    "a_texcoord2", "a_texcoord3", "a_texcoord4", "a_texcoord5", "a_texcoord6", "a_texcoord7"};

std::string info_log(GLuint object, bool program) {
	GLint length = 0;
	program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
	// GL's length counts the terminating zero and is 0 when there is no log. At least one byte is
	// kept, so the buffer is never empty, and the resize below drops the terminator.
	std::string log(size_t(std::max(length, 1)), '\0');
	program ? glGetProgramInfoLog(object, length, nullptr, log.data())
	        : glGetShaderInfoLog(object, length, nullptr, log.data());
	log.resize(std::strlen(log.c_str()));
	return log;
}

// Decides which uniforms find_uniforms lists as samplers. A type not named here is not given a
// texture unit by bind_textures.
bool is_sampler(GLenum type) {
	switch (type) {
	case GL_SAMPLER_1D:
	case GL_SAMPLER_2D:
	case GL_SAMPLER_3D:
	case GL_SAMPLER_CUBE:
	case GL_SAMPLER_1D_SHADOW:
	case GL_SAMPLER_2D_SHADOW:
	case GL_SAMPLER_1D_ARRAY:
	case GL_SAMPLER_2D_ARRAY:
	case GL_SAMPLER_1D_ARRAY_SHADOW:
	case GL_SAMPLER_2D_ARRAY_SHADOW:
	case GL_SAMPLER_CUBE_SHADOW:
	case GL_SAMPLER_CUBE_MAP_ARRAY:
	case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
	case GL_SAMPLER_2D_MULTISAMPLE:
	case GL_SAMPLER_2D_RECT:
	case GL_INT_SAMPLER_2D:
	case GL_INT_SAMPLER_3D:
	case GL_INT_SAMPLER_CUBE:
	case GL_INT_SAMPLER_2D_ARRAY:
	case GL_UNSIGNED_INT_SAMPLER_2D:
	case GL_UNSIGNED_INT_SAMPLER_3D:
	case GL_UNSIGNED_INT_SAMPLER_CUBE:
	case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
		return true;
	default:
		return false;
	}
}

// Arrays are reported as "name[0]"; members of structs and blocks are not kit uniforms.
void find_uniforms(Program &p) {
	// Location 0 is valid, so -1 has to mark the uniforms this program does not have.
	for (GLint &location : p.predefined)
		location = -1;
	GLint count = 0;
	glGetProgramiv(p.name, GL_ACTIVE_UNIFORMS, &count);
	for (GLint i = 0; i < count; ++i) {
		char text[256];
		GLsizei length = 0;
		GLint size = 0;
		GLenum type = 0;
		glGetActiveUniform(p.name, GLuint(i), sizeof text, &length, &size, &type, text);
		GLint location = glGetUniformLocation(p.name, text);
		std::string name(text, size_t(length));
		// An array reported as "u_bones[0]" becomes "u_bones", the name it is created under. Any
		// bracket or dot still left marks an element or member, which is skipped.
		if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
			name.resize(name.size() - 3);
		if (location < 0 || name.find_first_of("[.") != std::string::npos)
			continue;
		// Checked first, so a predefined name never enters the lists that set_uniforms and
		// bind_textures go through.
		if (Predefined pre = predefined_uniform(name); pre != Predefined::None) {
			p.predefined[size_t(pre)] = location;
			// The array length of the model uniform, which caps the number of matrices
			// set_predefined uploads.
			if (pre == Predefined::Model)
				p.model_size = size;
		} else if (is_sampler(type)) {
			// No unit is known yet; -1 differs from every stage, so the first bind_textures sets
			// it.
			p.samplers.push_back({location, name_id(name), -1});
		} else if (type == GL_FLOAT_VEC4 || type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4) {
			p.values.push_back({location, type, size, name_id(name), false, 0});
		}
	}
}

} // namespace

bool create_shader(bgfx::ShaderHandle handle, const ShaderDesc &desc) {
	make_current();
	// Any other kind gives 0, which is no shader type, and is refused before a GL object is made.
	GLenum type = desc.kind == 'V'   ? GL_VERTEX_SHADER
	              : desc.kind == 'F' ? GL_FRAGMENT_SHADER
	              : desc.kind == 'C' ? GL_COMPUTE_SHADER
	                                 : 0;
	if (!type)
		return false;
	GLuint name = glCreateShader(type);
	const char *sources[2] = {kPreamble, desc.code.data()};
	// Explicit lengths, because the code need not end in a zero. The preamble's own terminator is
	// left out.
	const GLint lengths[2] = {GLint(sizeof kPreamble - 1), GLint(desc.code.size())};
	glShaderSource(name, 2, sources, lengths);
	glCompileShader(name);
	GLint compiled = GL_FALSE;
	glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
	if (!compiled) {
		warn("createShader: the GLSL does not compile:\n%s", info_log(name, false).c_str());
		glDeleteShader(name);
		return false;
	}
	// The handle's slot is filled only after a successful compile, so a failed shader leaves
	// nothing for create_program to find.
	place(gl().shaders, handle.idx).name = name;
	return true;
}

void destroy_shader(bgfx::ShaderHandle handle) {
	make_current();
	if (Shader *s = find(gl().shaders, handle.idx)) {
		// Programs already linked from it go on working, as create_program detaches its shaders
		// after linking.
		glDeleteShader(s->name);
		*s = Shader{};
	}
}

// An invalid fragment shader: vs is the compute shader of a compute program.
bool create_program(bgfx::ProgramHandle handle, bgfx::ShaderHandle vs, bgfx::ShaderHandle fs) {
	make_current();
	Gl &g = gl();
	bool compute = !isValid(fs);
	Shader *v = find(g.shaders, vs.idx), *f = compute ? nullptr : find(g.shaders, fs.idx);
	// Every shader named must exist; a missing one fails here, before a program object is made.
	if (!v || (!compute && !f))
		return false;
	GLuint name = glCreateProgram();
	glAttachShader(name, v->name);
	if (f)
		glAttachShader(name, f->name);
	glLinkProgram(name);
	glDetachShader(name, v->name);
	if (f)
		glDetachShader(name, f->name);
	GLint linked = GL_FALSE;
	glGetProgramiv(name, GL_LINK_STATUS, &linked);
	if (!linked) {
		warn("createProgram: the shaders do not link:\n%s", info_log(name, true).c_str());
		glDeleteProgram(name);
		return false;
	}
	Program &p = place(g.programs, handle.idx);
	p.name = name;
	p.compute = compute;
	// Inputs the program does not use get -1 from GL, as do all those of a compute program, and
	// set_vertex_format skips them.
	for (int a = 0; a < bgfx::Attrib::Count; ++a)
		p.attributes[a] = compute ? -1 : glGetAttribLocation(name, kAttributeNames[a]);
	find_uniforms(p);
	return true;
}

void destroy_program(bgfx::ProgramHandle handle) {
	make_current();
	Gl &g = gl();
	if (Program *p = find(g.programs, handle.idx)) {
		glDeleteProgram(p->name);
		// GL may hand the freed name to a new program. Left in the cache, it would make that
		// program look already in use, or its vertex formats already set.
		if (g.cache.program == p->name)
			g.cache.program = 0;
		if (g.cache.format_program == p->name)
			g.cache.format_program = 0;
		*p = Program{};
	}
}

uint32_t name_id(const std::string &name) {
	auto &ids = gl().name_ids;
	// Equal names share one id, so a uniform handle and a program's uniform are matched by number.
	// Ids count from 1, the first name getting 0 + 1, which leaves 0 for a uniform that does not
	// exist.
	return ids.try_emplace(name, uint32_t(ids.size() + 1)).first->second;
}

uint32_t name_id(bgfx::UniformHandle handle) {
	const Uniform *u = find(gl().uniforms, handle.idx);
	return u ? u->name_id : 0;
}

bool create_uniform(bgfx::UniformHandle handle, const UniformDesc &desc) {
	// Only the name's id is kept here. Uniforms have no GL object of their own; their values
	// travel with each frame.
	place(gl().uniforms, handle.idx).name_id = name_id(desc.name);
	return true;
}

void destroy_uniform(bgfx::UniformHandle handle) {
	// The name keeps its id in the table, so programs that recorded it still match a uniform
	// created later under the same name.
	if (Uniform *u = find(gl().uniforms, handle.idx))
		*u = Uniform{};
}

} // namespace qv::kit::gl
