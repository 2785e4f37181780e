/*
 * Draws depth of field as one screen pass that reads colour and attr0 and writes to the caller's
 * frame buffer. CreateDof makes the uniforms first and loads the program only once they are valid.
 * ApplyDof creates nothing, so it needs a Dof that passes IsValid.
 */
#include "engine/postprocess/dof.h"

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/log.h"

namespace qv {

Dof CreateDof(const Reader &ir, const ReadProvider &ip, const char *path) {
	Dof dof;
	// bgfx keeps one uniform per name and counts its users, so a "u_color" shared with another
	// pass lives until each holder has destroyed its own.
	dof.u_color = CreateSampler("u_color");
	dof.u_attr0 = CreateSampler("u_attr0");
	dof.u_params = CreateVec4("u_params");
	if (!AreValid(dof.u_color, dof.u_attr0, dof.u_params)) {
		warn("failed to create depth of field uniforms.");
		DestroyDof(dof);
		return dof;
	}
	dof.program = LoadPassProgram(ir, ip, path, "dof_coc");
	if (!bgfx::isValid(dof.program)) {
		warn("failed to load depth of field programs.");
		DestroyDof(dof);
	}
	return dof;
}

Dof CreateDofFromFile(const char *path) { return CreateDof(g_file_reader, g_file_read_provider, path); }
Dof CreateDofFromAssets(const char *path) { return CreateDof(g_assets_reader, g_assets_read_provider, path); }

bool IsValid(const Dof &dof) { return AreValid(dof.program, dof.u_color, dof.u_attr0, dof.u_params); }

void DestroyDof(Dof &dof) { ReleaseKitHandles(dof.program, dof.u_color, dof.u_attr0, dof.u_params); }

void ApplyDof(uint16_t &view_id, const Rect<int> &rect, bgfx::BackbufferRatio::Enum, const Texture &color,
              const Texture &attr0, bgfx::FrameBufferHandle output, const Dof &dof, float focus_point,
              float focus_length) {
	const ScreenQuad quad = MakeScreenQuad();
	SetScreenPassView(view_id, "DoF", rect, output, quad);
	SetScreenPassTexture(0, dof.u_color, color);
	SetScreenPassTexture(1, dof.u_attr0, attr0);
	// SAO makes a "u_params" too, which bgfx treats as the same uniform, so the values have to be
	// set before each submit and not once at creation.
	SetScreenPassVec4(dof.u_params, focus_point, focus_length, 0.f, 0.f);
	SubmitScreenPass(view_id, quad, dof.program);
}

} // namespace qv
