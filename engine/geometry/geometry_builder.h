// Assembles a Geometry from vertex records and polygons given as lists of vertex indices. Polygons are kept
// as they are: no triangulation, no welding, nothing validated (Validate checks the result on request).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry/geometry.h"
#include "engine/geometry/vertex.h"

namespace qv {

struct GeometryBuilder {
	struct Polygon {
		std::vector<uint32_t> idx; // vertex indices in corner order
		uint16_t material = 0;
	};

	// The vertex's index is the vertex count before the call.
	void AddVertex(const Vertex &vtx);
	void AddPolygon(const std::vector<uint32_t> &idxs, uint16_t material);
	// The material's low 16 bits are kept.
	void AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint32_t material);
	void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t material);

	// Corner counts and materials keep their low 8 bits. Each corner takes its vertex's normal, color0 and
	// uv0-uv7; a corner whose index names no vertex keeps that index and gets zero attributes.
	Geometry Make() const;
	void Clear();

	std::vector<Vertex> vtx;
	std::vector<Polygon> pol;
};

} // namespace qv
