/*
 * Turns a folder and a program name into the path LoadProgram expects; the formatted string is a
 * temporary that lives until that call returns.
 */
#include "engine/postprocess/pass_handles.h"

#include "engine/render/program.h"
#include "foundation/format.h"

namespace qv {

bgfx::ProgramHandle LoadPassProgram(const Reader &ir, const ReadProvider &ip, const char *path, const char *name) {
	return LoadProgram(ir, ip, format("%1/shader/%2").arg(path).arg(name).c_str(), false);
}

bgfx::ProgramHandle LoadPassProgramIn(const Reader &ir, const ReadProvider &ip, const char *folder, const char *name) {
	return LoadProgram(ir, ip, format("%1/%2").arg(folder).arg(name).c_str(), false);
}

} // namespace qv
