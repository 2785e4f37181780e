// Editable polygon geometry: positions shared between polygons, polygons of any corner count, per-corner
// attributes (normals, colours, tangent frames, eight uv sets) indexed by binding entry, per-vertex skinning
// and the bones' bind poses. Also its topology: corner and triangle counts, polygon starts and the
// vertex-to-polygon and vertex-to-vertex adjacency tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/mat4.h"
#include "foundation/math/vector.h"

namespace qv {

struct Geometry {
	struct Polygon {
		uint8_t vtx_count = 0; // number of corners
		uint8_t material = 0;
	};

	struct TangentFrame {
		Vec3 T{0.f, 0.f, 0.f}; // tangent
		Vec3 B{0.f, 0.f, 0.f}; // bitangent
	};

	struct Skin {
		uint16_t index[4] = {0, 0, 0, 0}; // bone indices into bind_pose
		uint8_t weight[4] = {0, 0, 0, 0}; // 255 is a weight of 1
	};

	std::vector<Vec3> vtx;
	std::vector<Polygon> pol;
	std::vector<uint32_t> binding; // the vertex of every corner, polygon after polygon

	// Per corner (one per binding entry) or empty.
	std::vector<Vec3> normal;
	std::vector<Color> color;
	std::vector<TangentFrame> tangent;
	std::vector<tVec2<float>> uv[8];

	std::vector<Skin> skin; // per vertex or empty
	std::vector<Mat4> bind_pose;
};

static_assert(sizeof(Geometry::Polygon) == 2);
static_assert(sizeof(Geometry::Skin) == 12, "skin records are stored as 12 bytes");

// The corners that use one vertex: the polygon of each and the corner's position inside it, in corner order.
// The count is 32-bit so that a vertex shared by more than 65535 corners is still described in full.
struct VertexToPolygon {
	uint32_t n = 0;
	std::vector<uint32_t> pol_index;
	std::vector<uint8_t> vtx_index;
};

// The neighbours of one vertex along polygon edges, as (polygon, corner position) pairs; at most 1024.
struct VertexToVertex {
	struct PolygonVertex {
		uint32_t pol_index;
		int32_t vtx_index;
	};

	uint16_t n = 0;
	std::vector<PolygonVertex> vtx;
};

inline constexpr size_t VertexToVertexLimit = 1024;

size_t ComputeBindingCount(const Geometry &geo);
// Polygons of fewer than 3 corners add no triangle.
size_t ComputeTriangleCount(const Geometry &geo);
// The first binding entry of each polygon.
std::vector<uint32_t> ComputePolygonIndex(const Geometry &geo);
// One record per vertex. A corner whose binding entry is missing or names no vertex is left out.
std::vector<VertexToPolygon> ComputeVertexToPolygon(const Geometry &geo);
// One record per vertex, from the vertex's VertexToPolygon record. Past 1024 pairs each further pair is
// written over the last one, with a warning.
std::vector<VertexToVertex> ComputeVertexToVertex(const Geometry &geo, const std::vector<VertexToPolygon> &vtx_to_pol);
// Highest material + 1 (256 for material 255); 0 without polygons.
uint32_t GetMaterialCount(const Geometry &geo);

} // namespace qv
