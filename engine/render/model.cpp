/*
 * Releases the GPU buffers of a model, counts the material slots it needs and builds the vertex
 * layouts for common vertex formats. Each layout function returns a finished description by value
 * and shares no state with the others.
 */
#include "engine/render/model.h"

#include <algorithm>

#include "engine/render/kit_release.h"

namespace qv {

void Destroy(Model &model) {
	for (DisplayList &list : model.lists) {
		ReleaseKitHandle(list.index_buffer);
		ReleaseKitHandle(list.vertex_buffer);
	}
	// Emptying the list drops the released handles, so a second call has nothing left to release.
	model.lists.clear();
}

size_t GetModelMaterialCount(const Model &model) {
	// Unused slots below the largest count too: slots {0, 2, 2} give 3.
	return model.mats.empty() ? 1 : size_t(*std::max_element(model.mats.begin(), model.mats.end())) + 1;
}

using bgfx::Attrib;
using bgfx::AttribType;

bgfx::VertexLayout VertexLayoutPosFloatNormFloat() {
	bgfx::VertexLayout layout;
	// Offsets follow the order of the add calls, so vertex data must be packed in that same order.
	layout.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::Normal, 3, AttribType::Float).end();
	return layout;
}

bgfx::VertexLayout VertexLayoutPosFloatNormUInt8() {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(Attrib::Position, 3, AttribType::Float)
	    .add(Attrib::Normal, 3, AttribType::Uint8, true, true)
	    .end();
	return layout;
}

bgfx::VertexLayout VertexLayoutPosFloatColorFloat() {
	bgfx::VertexLayout layout;
	layout.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::Color0, 4, AttribType::Float).end();
	return layout;
}

bgfx::VertexLayout VertexLayoutPosFloatColorUInt8() {
	bgfx::VertexLayout layout;
	layout.begin().add(Attrib::Position, 3, AttribType::Float).add(Attrib::Color0, 4, AttribType::Uint8, true).end();
	return layout;
}

bgfx::VertexLayout VertexLayoutPosFloatTexCoord0UInt8() {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(Attrib::Position, 3, AttribType::Float)
	    .add(Attrib::TexCoord0, 2, AttribType::Uint8, true)
	    .skip(2)
	    .end();
	return layout;
}

bgfx::VertexLayout VertexLayoutPosFloatNormUInt8TexCoord0UInt8() {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(Attrib::Position, 3, AttribType::Float)
	    .add(Attrib::Normal, 3, AttribType::Uint8, true, true)
	    .add(Attrib::TexCoord0, 2, AttribType::Uint8, true)
	    .end();
	return layout;
}

} // namespace qv
