// The Noop back end: no pixels, and a recorder of every frame it runs, for tests.
#pragma once
#include "platform/kit/frame_parts.h"

#include <string>
#include <vector>

namespace qv::kit {

// The caps the Noop back end reports from its next bgfx::init. Tests change them before init to
// reach both branches of caps-dependent code (origin, depth range, compute, limits, formats).
bgfx::Caps &NoopCaps();
// Back to the defaults: top-left origin, depth 0..1, compute, 256 views, every real format.
void ResetNoopCaps();

struct RecordedUniform {
	bgfx::UniformHandle handle;
	std::string name;
	bgfx::UniformType::Enum type;
	uint16_t num;
	std::vector<float> values; // 4, 9 or 16 floats per element, column order
};

struct RecordedTexture {
	uint8_t stage;
	bgfx::UniformHandle sampler;
	std::string sampler_name;
	bgfx::TextureHandle texture; // invalid when the draw named no live texture
	uint32_t flags;              // sampler flags in force
};

struct RecordedDraw {
	bgfx::ViewId view;
	bgfx::ProgramHandle program;
	uint64_t state;
	uint32_t rgba;
	uint32_t depth;
	uint32_t sequence;             // submission order within the frame
	uint32_t transform_index;      // the first matrix in the frame's transform cache
	std::vector<float> transforms; // 16 floats per matrix; empty: identity
	std::vector<RecordedUniform> uniforms;
	std::vector<RecordedTexture> textures; // by stage
	std::vector<VertexStream> streams;
	IndexRange indices;
	// The bytes drawn from transient buffers: per stream the vertices in range (empty for other sources),
	// and the indices in range.
	std::vector<std::vector<uint8_t>> stream_bytes;
	std::vector<uint8_t> index_bytes;
	bool has_scissor;
	Rect scissor;
};

struct RecordedDispatch {
	bgfx::ViewId view;
	bgfx::ProgramHandle program;
	uint32_t groups[3];
	uint32_t sequence; // submission order within the frame, shared with draws
	std::vector<RecordedUniform> uniforms;
	std::vector<RecordedTexture> textures; // by stage
	std::vector<Binding> bindings;         // buffers and images, by stage
};

// One run frame: the views that ran in id order, their dispatches in submission order, their draws in
// execution order.
struct RecordedFrame {
	uint32_t number;
	uint16_t width, height;
	uint32_t reset_flags;
	uint32_t debug_flags;
	std::vector<View> views; // View::first_draw and num_draws index draws, first_dispatch and num_dispatches dispatches
	std::vector<RecordedDraw> draws;
	std::vector<RecordedDispatch> dispatches;
	std::vector<Blit> blits;
	std::vector<ReadBack> reads;
};

// The Init the Noop back end was last started with, as the front end completed it.
const bgfx::Init &NoopInit();

// Frames run since the last ClearRecording, oldest first; the most recent 64 are kept.
const std::vector<RecordedFrame> &RecordedFrames();
// The last frame run, or null.
const RecordedFrame *LastRecordedFrame();
void ClearRecording();

// Objects the Noop back end holds now: a destroyed object stays until the frame after it ran.
struct NoopObjects {
	uint32_t textures, frame_buffers, uniforms, shaders, programs, index_buffers, vertex_buffers,
	    dynamic_vertex_buffers;
};
NoopObjects GetNoopObjects();

} // namespace qv::kit
