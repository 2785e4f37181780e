// Debug drawing of a mesh on the Noop kit: one triangle list of the ground polygons' detail triangles.
#include <gtest/gtest.h>

#include <cstring>

#include <DetourNavMesh.h>
#include <bgfx/bgfx.h>

#include "engine/geometry/noop_draw.h"
#include "navmesh_fixture.h"
#include "navmesh_test_support.h"
#include "platform/kit/kit.h"
#include "platform/kit/noop.h"

namespace {

class NavMeshDraw : public ::testing::Test {
protected:
	void SetUp() override {
		qv::kit::ClearRecording();
		bgfx::Init init;
		init.type = bgfx::RendererType::Noop;
		ASSERT_TRUE(bgfx::init(init));
	}
	void TearDown() override { bgfx::shutdown(); }
};

TEST_F(NavMeshDraw, GroundPolygonsOfEveryTileInOneSubmit) {
	// Two tiles in slots 0 and 1, the first with an off-mesh connection: 3 + 3 quads, 2 triangles each.
	dtNavMesh *mesh = qv_test::MeshOfTiles(qv_test::StripParams(3, 4, 8), {qv_test::MakeStripTile({3, 0, false, true, true}),
	                                                                     qv_test::MakeStripTile({3, 1, true})});
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(static_cast<const dtNavMesh *>(mesh)->getTile(0)->header->offMeshConCount, 1);

	bgfx::VertexLayout layout;
	layout.begin()
	    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Float)
	    .end();
	const bgfx::ProgramHandle program = qv_test::NoopDrawProgram();
	const qv::RenderState state = {BGFX_STATE_WRITE_RGB | BGFX_STATE_DEPTH_TEST_LESS, 0};
	qv::DrawNavMesh(mesh, 3, layout, program, {}, {}, state);
	bgfx::frame();
	bgfx::destroy(program);

	const qv::kit::RecordedFrame *frame = qv::kit::LastRecordedFrame();
	ASSERT_NE(frame, nullptr);
	ASSERT_EQ(frame->draws.size(), 1u);
	const qv::kit::RecordedDraw &draw = frame->draws[0];
	EXPECT_EQ(draw.view, 3);
	EXPECT_EQ(draw.depth, 0u);
	ASSERT_EQ(draw.stream_bytes.size(), 1u);
	struct PosColor {
		float x, y, z, r, g, b, a;
	};
	const size_t n = draw.stream_bytes[0].size() / sizeof(PosColor);
	ASSERT_EQ(n, 3u * 2 * 6);
	std::vector<PosColor> v(n);
	std::memcpy(v.data(), draw.stream_bytes[0].data(), n * sizeof(PosColor));
	for (size_t i = 0; i < n; ++i) {
		EXPECT_EQ(v[i].r, 0.54f);
		EXPECT_EQ(v[i].g, 0.81f);
		EXPECT_EQ(v[i].b, 0.84f);
		EXPECT_EQ(v[i].a, 0.5f);
		EXPECT_EQ(v[i].y, 0.f);
		EXPECT_TRUE(v[i].x >= 0 && v[i].x <= 6 && v[i].z >= 0 && v[i].z <= 1) << i;
	}
	// The first quad's triangles, in its corner order, then the second tile's last vertex at its far corner.
	EXPECT_EQ(v[0].x, 0.f);
	EXPECT_EQ(v[0].z, 0.f);
	EXPECT_EQ(v[n - 1].x, 6.f);
	qv::DestroyNavMesh(mesh);
}

} // namespace
