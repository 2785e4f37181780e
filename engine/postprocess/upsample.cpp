/*
 * Brings a low-resolution image up to the size of the target rect in one screen pass, guided by
 * attributes at both resolutions. File and asset loading share _CreateUpsample, and drawing goes
 * through RecordScreenPass.
 */
#include "engine/postprocess/upsample.h"

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

Upsample _CreateUpsample(const Reader &ir, const ReadProvider &ip, const char *path) {
	Upsample pass;
	// The program's name differs from the pass's name, so look for aaa_upsample under the path.
	pass.program = LoadPassProgram(ir, ip, path, "aaa_upsample");
	pass.u_input = CreateSampler("u_input");
	pass.u_attr_lo = CreateSampler("u_attr_lo");
	pass.u_attr_hi = CreateSampler("u_attr_hi");
	// A partial load is released here, leaving IsValid as the caller's test for success.
	if (!IsValid(pass))
		DestroyUpsample(pass);
	return pass;
}

Upsample CreateUpsampleFromFile(const char *path) { return _CreateUpsample(g_file_reader, g_file_read_provider, path); }
Upsample CreateUpsampleFromAssets(const char *path) {
	return _CreateUpsample(g_assets_reader, g_assets_read_provider, path);
}

bool IsValid(const Upsample &pass) { return AreValid(pass.program, pass.u_input, pass.u_attr_lo, pass.u_attr_hi); }

void DestroyUpsample(Upsample &pass) { ReleaseKitHandles(pass.program, pass.u_input, pass.u_attr_lo, pass.u_attr_hi); }

void ComputeUpsample(uint16_t &view_id, const Rect<int> &rect, const Texture &input, const Texture &attr_lo,
                     const Texture &attr_hi, bgfx::FrameBufferHandle frame_buffer, const Upsample &pass) {
	// Stages follow the list: input 0, attr_lo 1, attr_hi 2.
	RecordScreenPass(view_id, "Upsample", rect, frame_buffer, pass.program,
	                 {{pass.u_input, input}, {pass.u_attr_lo, attr_lo}, {pass.u_attr_hi, attr_hi}});
}

} // namespace qv
