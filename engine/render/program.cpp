#include "engine/render/program.h"

#include <map>
#include <string>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// Every program loaded here, with its shaders in load order; entries stay for the life of the process.
std::map<bgfx::ProgramHandle, std::vector<bgfx::ShaderHandle>, ProgramComparator> &ProgramShaders() {
	static std::map<bgfx::ProgramHandle, std::vector<bgfx::ShaderHandle>, ProgramComparator> registry;
	return registry;
}

// The whole file as a kit shader; invalid for an empty file (the kit is then not called) or one it refuses.
bgfx::ShaderHandle CreateShader(const Reader &ir, Handle h) {
	const Data data = LoadData(ir, h);
	if (data.GetSize() == 0)
		return BGFX_INVALID_HANDLE;
	return bgfx::createShader(bgfx::copy(data.GetData(), uint32_t(data.GetSize())));
}

void Warn(bool silent, const char *message, const char *name, const char *other = nullptr) {
	if (silent)
		return;
	format text(message);
	text.arg(name);
	if (other)
		text.arg(other);
	warn(text.c_str());
}

} // namespace

bgfx::ProgramHandle LoadProgram(const Reader &ir, const ReadProvider &ip, const char *vertex_shader_name,
                                const char *fragment_shader_name, bool silent) {
	ProfilerPerfSection section("LoadProgram", or_empty(vertex_shader_name));

	const Handle vs_h = ip.open(vertex_shader_name, silent);
	const Handle fs_h = ip.open(fragment_shader_name, silent);

	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	if (!ir.is_valid(vs_h)) {
		Warn(silent, "Vertex shader '%1' not found", vertex_shader_name);
	} else if (!ir.is_valid(fs_h)) {
		Warn(silent, "Fragment shader '%1' not found", fragment_shader_name);
	} else {
		bgfx::ShaderHandle vs = CreateShader(ir, vs_h);
		if (!bgfx::isValid(vs)) {
			Warn(silent, "Failed to load vertex shader '%1'", vertex_shader_name);
		} else {
			bgfx::setName(vs, or_empty(vertex_shader_name));
			const bgfx::ShaderHandle fs = CreateShader(ir, fs_h);
			if (!bgfx::isValid(fs)) {
				Warn(silent, "Failed to load fragment shader '%1'", fragment_shader_name);
				bgfx::destroy(vs); // no program took it over; made just now, so the kit is up, whoever started it
			} else {
				bgfx::setName(fs, or_empty(fragment_shader_name));
				// The program takes both shaders, also when the join fails: nothing is left to release here.
				program = bgfx::createProgram(vs, fs, true);
				if (!bgfx::isValid(program)) {
					Warn(silent, "Failed to create program from shader '%1' and '%2'", vertex_shader_name,
					     fragment_shader_name);
				} else {
					std::vector<bgfx::ShaderHandle> &shaders = ProgramShaders()[program];
					shaders.push_back(vs);
					shaders.push_back(fs);
				}
			}
		}
	}

	ip.close(fs_h);
	ip.close(vs_h);
	return program;
}

bgfx::ProgramHandle LoadProgram(const Reader &ir, const ReadProvider &ip, const char *name, bool silent) {
	const std::string vs_name = std::string(or_empty(name)) + ".vsb";
	const std::string fs_name = std::string(or_empty(name)) + ".fsb";
	return LoadProgram(ir, ip, vs_name.c_str(), fs_name.c_str(), silent);
}

bgfx::ProgramHandle LoadComputeProgram(const Reader &ir, const ReadProvider &ip, const char *name, bool silent) {
	ProfilerPerfSection section("LoadComputeProgram", or_empty(name));

	const Handle h = ip.open(name, false); // never silent, whatever the caller asked

	bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
	if (!ir.is_valid(h)) {
		Warn(silent, "Compute shader '%1' not found", name);
	} else {
		const bgfx::ShaderHandle cs = CreateShader(ir, h);
		if (!bgfx::isValid(cs)) {
			Warn(silent, "Failed to load compute shader '%1'", name);
		} else {
			// An invalid fragment shader asks the kit for a compute program.
			program = bgfx::createProgram(cs, bgfx::ShaderHandle BGFX_INVALID_HANDLE, true);
			if (!bgfx::isValid(program)) {
				Warn(silent, "Failed to create program from shader '%1'", name);
			} else {
				std::vector<bgfx::ShaderHandle> &shaders = ProgramShaders()[program];
				shaders.push_back(cs);
				shaders.push_back(BGFX_INVALID_HANDLE);
			}
		}
	}

	ip.close(h);
	return program;
}

bgfx::ProgramHandle LoadProgramFromFile(const char *vertex_shader_path, const char *fragment_shader_path, bool silent) {
	return LoadProgram(g_file_reader, g_file_read_provider, vertex_shader_path, fragment_shader_path, silent);
}

bgfx::ProgramHandle LoadProgramFromAssets(const char *vertex_shader_name, const char *fragment_shader_name,
                                          bool silent) {
	return LoadProgram(g_assets_reader, g_assets_read_provider, vertex_shader_name, fragment_shader_name, silent);
}

bgfx::ProgramHandle LoadProgramFromFile(const char *path, bool silent) {
	return LoadProgram(g_file_reader, g_file_read_provider, path, silent);
}

bgfx::ProgramHandle LoadProgramFromAssets(const char *name, bool silent) {
	return LoadProgram(g_assets_reader, g_assets_read_provider, name, silent);
}

bgfx::ProgramHandle LoadComputeProgramFromFile(const char *path, bool silent) {
	return LoadComputeProgram(g_file_reader, g_file_read_provider, path, silent);
}

bgfx::ProgramHandle LoadComputeProgramFromAssets(const char *name, bool silent) {
	return LoadComputeProgram(g_assets_reader, g_assets_read_provider, name, silent);
}

std::vector<bgfx::ShaderHandle> GetProgramShaders(bgfx::ProgramHandle program) {
	return ProgramShaders()[program]; // an unknown program keeps the empty entry this makes
}

} // namespace qv
