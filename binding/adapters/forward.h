// The forward pipeline in the forms scripts call it: destroying one releases what its Pipeline part names.
#pragma once

#include "engine/forward/forward_pipeline.h"
#include "engine/render/pipeline.h"

namespace qv::bind {

inline void DestroyForwardPipeline(ForwardPipeline &pipeline) { DestroyPipeline(pipeline); }

} // namespace qv::bind
