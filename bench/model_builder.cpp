// The model builder on a 407 x 407 quad grid given as a triangle soup: 993,894 corners, 166,464 distinct vertices
// (position, normal, uv0, colour0), as 196-byte records.
// 1. AddVertex and AddTriangle for every corner, then Make at level 0 with a position + uv0 layout, beside the
//    same vertex bytes and indices built by hand (vertex i = row x 408 + column, the same vertexPack calls).
// 2. The weld alone (AddVertex and AddTriangle) beside meshoptimizer's remap of the same records.
// 3. Make at level 2 of the welded list beside the three meshoptimizer passes on the same packed data.
// 4. The weld of the soup with a NaN in every vertex (its normal's x) beside the weld of the soup itself: a
//    vertex holding a NaN equals nothing, so only its bytes weld it, at the same cost.
// 5. The weld of one vertex holding a NaN added 50,000 times beside one finite vertex added as often.
// Every side allocates what it makes, so every pass is reported.
#include "bench/paired.h"

#include <bgfx/bgfx.h>
#include <meshoptimizer.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "engine/geometry/model_builder.h"

namespace {

constexpr uint32_t kQuads = 407, kSide = kQuads + 1;
constexpr int kPasses = 10;

qv::Vertex GridVertex(uint32_t row, uint32_t column) {
	return qv::MakeVertex(qv::Vec3(float(column), 0.f, float(row)), qv::Vec3(0.f, 1.f, 0.f),
	                      qv::tVec2<float>(float(column) / kQuads, float(row) / kQuads),
	                      qv::Color(float(column & 7) / 7.f, float(row & 7) / 7.f, 0.5f, 1.f));
}

// The corners of quad (row, column), two triangles, as grid vertex numbers.
void QuadCorners(uint32_t row, uint32_t column, uint32_t out[6]) {
	const uint32_t a = row * kSide + column, b = a + 1, c = a + kSide + 1, d = a + kSide;
	out[0] = a, out[1] = b, out[2] = c, out[3] = a, out[4] = c, out[5] = d;
}

std::vector<qv::Vertex> Soup() {
	std::vector<qv::Vertex> soup;
	soup.reserve(size_t(kQuads) * kQuads * 6);
	for (uint32_t row = 0; row < kQuads; ++row)
		for (uint32_t column = 0; column < kQuads; ++column) {
			uint32_t corners[6];
			QuadCorners(row, column, corners);
			for (const uint32_t corner : corners)
				soup.push_back(GridVertex(corner / kSide, corner % kSide));
		}
	return soup;
}

void Weld(qv::ModelBuilder &builder, const std::vector<qv::Vertex> &soup) {
	for (size_t i = 0; i < soup.size(); i += 3) {
		const uint32_t a = builder.AddVertex(soup[i]), b = builder.AddVertex(soup[i + 1]),
		               c = builder.AddVertex(soup[i + 2]);
		builder.AddTriangle(a, b, c);
	}
}

struct Captured {
	std::vector<uint32_t> indices;
	std::vector<uint8_t> vertex_data;
};

void Capture(const bgfx::VertexLayout &, const qv::MinMax &, const std::vector<uint32_t> &indices,
             const std::vector<uint8_t> &vertex_data, const std::vector<uint16_t> &, uint16_t, void *user) {
	Captured &captured = *static_cast<Captured *>(user);
	captured.indices = indices;
	captured.vertex_data = vertex_data;
}

size_t sink = 0;

} // namespace

int main(int argc, char **argv) {
	bgfx::VertexLayout layout;
	layout.begin()
	    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
	    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
	    .end();
	const uint32_t stride = layout.getStride();
	const std::vector<qv::Vertex> soup = Soup();

	qv::ModelBuilder welded;
	Weld(welded, soup);
	if (welded.lists[0].vtx.size() != size_t(kSide) * kSide || welded.lists[0].idx.size() != soup.size()) {
		std::fprintf(stderr, "the soup welded into %zu vertices\n", welded.lists[0].vtx.size());
		return 1;
	}
	Captured packed;
	welded.Make(layout, Capture, &packed, qv::MOL_None, false);

	qv_bench::AddAllocatingPair(
	    "weld and make, level 0", 60, kPasses,
	    [&] {
		    qv::ModelBuilder builder;
		    Weld(builder, soup);
		    builder.EndList(0);
		    Captured captured;
		    builder.Make(layout, Capture, &captured, qv::MOL_None, false);
		    sink += captured.vertex_data.size();
	    },
	    [&] {
		    std::vector<uint8_t> vertex_data(size_t(kSide) * kSide * stride);
		    for (uint32_t row = 0; row < kSide; ++row)
			    for (uint32_t column = 0; column < kSide; ++column) {
				    const qv::Vertex v = GridVertex(row, column);
				    const uint32_t i = row * kSide + column;
				    const float position[4] = {v.pos.x, v.pos.y, v.pos.z, 0.f};
				    const float uv[4] = {v.uv0.x, v.uv0.y, 0.f, 0.f};
				    bgfx::vertexPack(position, false, bgfx::Attrib::Position, layout, vertex_data.data(), i);
				    bgfx::vertexPack(uv, true, bgfx::Attrib::TexCoord0, layout, vertex_data.data(), i);
			    }
		    std::vector<uint32_t> indices(size_t(kQuads) * kQuads * 6);
		    for (uint32_t row = 0; row < kQuads; ++row)
			    for (uint32_t column = 0; column < kQuads; ++column)
				    QuadCorners(row, column, &indices[(size_t(row) * kQuads + column) * 6]);
		    sink += vertex_data.size() + indices.size();
	    });

	qv_bench::AddAllocatingPair(
	    "weld against remap", 3.5, kPasses,
	    [&] {
		    qv::ModelBuilder builder;
		    Weld(builder, soup);
		    sink += builder.lists[0].vtx.size();
	    },
	    [&] {
		    std::vector<uint32_t> remap(soup.size());
		    const size_t unique =
		        meshopt_generateVertexRemap(remap.data(), nullptr, soup.size(), soup.data(), soup.size(), sizeof(qv::Vertex));
		    std::vector<qv::Vertex> vertices(unique);
		    meshopt_remapVertexBuffer(vertices.data(), soup.data(), soup.size(), sizeof(qv::Vertex), remap.data());
		    std::vector<uint32_t> indices(soup.size());
		    meshopt_remapIndexBuffer(indices.data(), nullptr, soup.size(), remap.data());
		    sink += vertices.size() + indices.size();
	    });

	qv_bench::AddAllocatingPair(
	    "make, level 2", 1.2, kPasses,
	    [&] {
		    Captured captured;
		    welded.Make(layout, Capture, &captured, qv::MOL_Full, false);
		    sink += captured.indices.size();
	    },
	    [&] {
		    const size_t index_count = packed.indices.size(), vertex_count = packed.vertex_data.size() / stride;
		    std::vector<uint32_t> cache(index_count), draw(index_count);
		    meshopt_optimizeVertexCache(cache.data(), packed.indices.data(), index_count, vertex_count);
		    meshopt_optimizeOverdraw(draw.data(), cache.data(), index_count,
		                             reinterpret_cast<const float *>(packed.vertex_data.data()), vertex_count, stride,
		                             1.05f);
		    std::vector<uint8_t> fetch(vertex_count * stride);
		    meshopt_optimizeVertexFetch(fetch.data(), draw.data(), index_count, packed.vertex_data.data(), vertex_count,
		                                stride);
		    sink += draw.size() + fetch.size();
	    });

	std::vector<qv::Vertex> nan_soup = soup;
	for (qv::Vertex &v : nan_soup)
		v.normal.x = std::numeric_limits<float>::quiet_NaN();
	qv::ModelBuilder nan_welded;
	Weld(nan_welded, nan_soup);
	if (nan_welded.lists[0].vtx.size() != welded.lists[0].vtx.size()) {
		std::fprintf(stderr, "the NaN soup welded into %zu vertices\n", nan_welded.lists[0].vtx.size());
		return 1;
	}
	qv_bench::AddAllocatingPair(
	    "weld, NaN against finite", 2, kPasses,
	    [&] {
		    qv::ModelBuilder builder;
		    Weld(builder, nan_soup);
		    sink += builder.lists[0].vtx.size();
	    },
	    [&] {
		    qv::ModelBuilder builder;
		    Weld(builder, soup);
		    sink += builder.lists[0].vtx.size();
	    });

	qv_bench::AddAllocatingPair(
	    "one vertex 50,000 times, NaN against finite", 2, kPasses,
	    [&] {
		    qv::ModelBuilder builder;
		    for (int i = 0; i < 50000; ++i)
			    sink += builder.AddVertex(nan_soup[0]);
		    sink += builder.lists[0].vtx.size();
	    },
	    [&] {
		    qv::ModelBuilder builder;
		    for (int i = 0; i < 50000; ++i)
			    sink += builder.AddVertex(soup[0]);
		    sink += builder.lists[0].vtx.size();
	    });

	const int result = qv_bench::RunPairs(argc, argv);
	return sink == 0 ? 1 : result;
}
