// Bloom, ambient occlusion and the forward-pipeline downcast in the forms scripts call them. The effects are
// created over a back-buffer factory made for the call; the view id of a pass is a 16-bit value the engine
// advances, and a bloom is applied to the box's own value, whose two frame buffers trade places.
//
// The downcast trusts the box's tag: a box tagged Pipeline is taken to hold a forward pipeline, since scripts
// cannot make a plain Pipeline. Engine code must therefore never hand scripts that cast a Pipeline box over a
// plain qv::Pipeline: a forward pipeline is larger than its pipeline part.
#pragma once

#include <cstdint>

#include <bgfx/bgfx.h>

#include "engine/forward/forward_pipeline.h"
#include "engine/postprocess/bloom.h"
#include "engine/postprocess/sao.h"
#include "engine/render/pipeline.h"
#include "engine/render/render_buffer_factory.h"

namespace qv::bind {

inline Bloom CreateBloomFromFile(const char *path, bgfx::BackbufferRatio::Enum ratio) {
	return qv::CreateBloomFromFile(path, RenderBufferResourceFactory::Backbuffer(), ratio);
}

inline Bloom CreateBloomFromAssets(const char *path, bgfx::BackbufferRatio::Enum ratio) {
	return qv::CreateBloomFromAssets(path, RenderBufferResourceFactory::Backbuffer(), ratio);
}

// The next free view id.
inline uint16_t ApplyBloom(uint16_t view_id, const Rect<int> &rect, const Texture &input, bgfx::FrameBufferHandle output,
                           Bloom &bloom, float threshold, float smoothness, float intensity) {
	qv::ApplyBloom(view_id, rect, input, output, bloom, threshold, smoothness, intensity);
	return view_id;
}

// One view, view_id itself: the caller's next free view is view_id + 1.
inline void ComputeSAO(uint16_t view_id, const Rect<int> &rect, const Texture &attr0, const Texture &attr1,
                       const Texture &noise, bgfx::FrameBufferHandle output, const SAO &sao, const Mat44 &projection,
                       float bias, float radius, int sample_count, float sharpness) {
	qv::ComputeSAO(view_id, rect, attr0, attr1, noise, output, sao, projection, bias, radius, sample_count, sharpness);
}

inline ForwardPipeline *Cast_Pipeline_To_ForwardPipeline(Pipeline *o) { return static_cast<ForwardPipeline *>(o); }

} // namespace qv::bind
