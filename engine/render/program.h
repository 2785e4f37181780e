// Kit programs from compiled shader files: a vertex and fragment pair, or one compute shader. The files are
// the kit's compiled shader format and go to the kit whole; the engine never looks inside them.
// Rendering thread only.
#pragma once

#include <vector>

#include <bgfx/bgfx.h>

#include "foundation/io.h"

namespace qv {

// Orders programs by their 16-bit handle index.
struct ProgramComparator {
	bool operator()(bgfx::ProgramHandle a, bgfx::ProgramHandle b) const { return a.idx < b.idx; }
};

// Each file is opened with exactly the name given. The program owns its shaders: the caller destroys only the
// program. Every failure gives the invalid handle; silent keeps this loader's own messages out of the log and
// opens the files silently.
bgfx::ProgramHandle LoadProgram(const Reader &ir, const ReadProvider &ip, const char *vertex_shader_name,
                                const char *fragment_shader_name, bool silent);
// name + ".vsb" and name + ".fsb".
bgfx::ProgramHandle LoadProgram(const Reader &ir, const ReadProvider &ip, const char *name, bool silent);
// The file named exactly as given. Its open is never silent: the provider may warn about a missing file.
bgfx::ProgramHandle LoadComputeProgram(const Reader &ir, const ReadProvider &ip, const char *name, bool silent);

bgfx::ProgramHandle LoadProgramFromFile(const char *vertex_shader_path, const char *fragment_shader_path, bool silent);
bgfx::ProgramHandle LoadProgramFromAssets(const char *vertex_shader_name, const char *fragment_shader_name,
                                          bool silent);
bgfx::ProgramHandle LoadProgramFromFile(const char *path, bool silent);
bgfx::ProgramHandle LoadProgramFromAssets(const char *name, bool silent);
bgfx::ProgramHandle LoadComputeProgramFromFile(const char *path, bool silent);
bgfx::ProgramHandle LoadComputeProgramFromAssets(const char *name, bool silent);

// The shaders the loaders above joined into that program, oldest load first: vertex then fragment, or the
// compute shader then the invalid handle. Entries are kept for the life of the process, so a handle the kit
// hands out again lists its earlier shaders before its new ones; a program never loaded here gives an empty
// list.
std::vector<bgfx::ShaderHandle> GetProgramShaders(bgfx::ProgramHandle program);

} // namespace qv
