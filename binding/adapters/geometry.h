// The model builder as scripts make models: never optimised, never logging.
#pragma once

#include <bgfx/bgfx.h>

#include "engine/geometry/model_builder.h"

namespace qv::bind {

inline Model MakeModel(const ModelBuilder &builder, const bgfx::VertexLayout &layout) {
	return builder.MakeModel(layout, MOL_None, false);
}

} // namespace qv::bind
