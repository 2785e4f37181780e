#include <bgfx/bgfx.h>

#include <cstdint>
#include <cstdlib>

#include "engine/geometry/geometry_file.h"
#include "engine/geometry/geometry_to_model.h"
#include "engine/geometry/geometry_tools.h"
#include "engine/render/model_file.h"
#include "support/noop_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (!qv_fuzz::StartQuietNoopKit())
		return 0;
	const qv::Data file(data, size);
	const qv::Geometry geo = qv::LoadGeometry(qv::g_data_reader, qv::DataReadHandle(file), "fuzz");
	if (!qv::Validate(geo))
		return 0;

	qv::ModelBuilder builder;
	qv::GeometryToModelBuilder(geo, builder);
	uint32_t triangles = 0;
	size_t lists = 0;
	for (const qv::ModelBuilder::List &list : builder.lists) {
		triangles += uint32_t(list.idx.size() / 3);
		lists += !list.idx.empty();
	}
	qv::Data model_file;
	if (!qv::SaveModelFile(qv::g_data_writer, qv::DataWriteHandle(model_file), builder,
	                       qv::GetGeometryVertexDeclaration(geo), geo.bind_pose, qv::MOL_Full))
		std::abort();
	model_file.Rewind();

	qv::ModelInfo info;
	qv::Model model = qv::LoadModel(qv::g_data_reader, qv::DataReadHandle(model_file), "fuzz", &info, false);
	// What was written reads back whole: every list, every triangle, every bind pose.
	if (info.tri_count != triangles || model.lists.size() != lists || model.bind_pose.size() != geo.bind_pose.size())
		std::abort();
	for (qv::DisplayList &list : model.lists) { // the engine releases only what its own renderer made
		bgfx::destroy(list.index_buffer);
		bgfx::destroy(list.vertex_buffer);
	}
	bgfx::frame(); // releases the memory and the slots of this input
	return 0;
}
