/*
 * Blends a current image with its history in one screen pass, using attr1 as the third input. Both
 * loaders run through _CreateTemporalAccumulation, and the compute call just orders the inputs for
 * RecordScreenPass. No history is kept here: the caller supplies the previous image and the target
 * on each call.
 */
#include "engine/postprocess/temporal_accumulation.h"

#include "engine/postprocess/pass_handles.h"
#include "engine/postprocess/screen_pass.h"
#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

TemporalAccumulation _CreateTemporalAccumulation(const Reader &ir, const ReadProvider &ip, const char *path) {
	TemporalAccumulation pass;
	pass.program = LoadPassProgram(ir, ip, path, "temporal_accumulation");
	pass.u_previous = CreateSampler("u_previous");
	pass.u_current = CreateSampler("u_current");
	pass.u_attr1 = CreateSampler("u_attr1");
	// If the program or a sampler is missing, the others are released before the pass is returned.
	if (!IsValid(pass))
		DestroyTemporalAccumulation(pass);
	return pass;
}

TemporalAccumulation CreateTemporalAccumulationFromFile(const char *path) {
	return _CreateTemporalAccumulation(g_file_reader, g_file_read_provider, path);
}

TemporalAccumulation CreateTemporalAccumulationFromAssets(const char *path) {
	return _CreateTemporalAccumulation(g_assets_reader, g_assets_read_provider, path);
}

bool IsValid(const TemporalAccumulation &pass) {
	return AreValid(pass.program, pass.u_previous, pass.u_current, pass.u_attr1);
}

void DestroyTemporalAccumulation(TemporalAccumulation &pass) {
	ReleaseKitHandles(pass.program, pass.u_previous, pass.u_current, pass.u_attr1);
}

void ComputeTemporalAccumulation(uint16_t &view_id, const Rect<int> &rect, const Texture &current,
                                 const Texture &previous, const Texture &attr1, bgfx::FrameBufferHandle frame_buffer,
                                 const TemporalAccumulation &pass) {
	// The current image takes stage 0 and the previous one stage 1, the reverse of the order in
	// which the struct declares their samplers.
	RecordScreenPass(view_id, "Temporal accumulation", rect, frame_buffer, pass.program,
	                 {{pass.u_current, current}, {pass.u_previous, previous}, {pass.u_attr1, attr1}});
}

} // namespace qv
