/*
 * Loads each input as a navigation mesh served from memory, searches two paths over it and draws
 * it on the Noop back end.
 */
#include <cstdint>

#include <DetourNavMesh.h>

#include "engine/navigation/navmesh.h"
#include "foundation/io.h"
#include "support/memory_file.h"
#include "support/noop_kit.h"

namespace {

const bgfx::VertexLayout &Layout() {
	// Three floats and four normalised bytes: 12 + 4 = 16 bytes a vertex.
	static const bgfx::VertexLayout layout = [] {
		bgfx::VertexLayout l;
		l.begin()
		    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
		    .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true)
		    .end();
		return l;
	}();
	return layout;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (!qv_fuzz::StartQuietNoopKit())
		return 0;
	qv_test::ServeBytes(data, size);
	// The query is made from the mesh, so it is destroyed first; a mesh that gets no query is
	// still drawn and destroyed.
	if (dtNavMesh *mesh = qv::LoadNavMesh("fuzz.navmesh", qv::g_data_reader, qv_test::kServedBytes)) {
		if (dtNavMeshQuery *query = qv::CreateNavMeshQuery(mesh)) {
			// Along the seeds' strips, and across the tile origin.
			qv::FindNavigationPathTo(query, {0.5f, 0, 0.5f}, {11.5f, 0, 0.5f});
			qv::FindNavigationPathTo(query, {3.5f, 0, 0.5f}, {-1, 0, 0.5f});
			qv::DestroyNavMeshQuery(query);
		}
		qv::DrawNavMesh(mesh, 0, Layout(), BGFX_INVALID_HANDLE, {}, {}, {});
		bgfx::frame();
		qv::DestroyNavMesh(mesh);
	}
	return 0;
}
