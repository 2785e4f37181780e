/*
 * Vertices and polygons collect in two lists that Make reads without changing them, so it can be
 * called repeatedly until Clear empties both. Make turns the shared vertices into positions plus
 * one normal, colour and uv entry per polygon corner, and leaves tangents, skin and bind poses
 * empty.
 */
#include "engine/geometry/geometry_builder.h"

namespace qv {

void GeometryBuilder::AddVertex(const Vertex &vertex) { vtx.push_back(vertex); }

void GeometryBuilder::AddPolygon(const std::vector<uint32_t> &idxs, uint16_t material) {
	pol.push_back({idxs, material});
}

void GeometryBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint32_t material) {
	AddPolygon({a, b, c}, uint16_t(material));
}

void GeometryBuilder::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t material) {
	AddPolygon({a, b, c, d}, uint16_t(material));
}

Geometry GeometryBuilder::Make() const {
	Geometry geo;

	geo.vtx.reserve(vtx.size());
	for (const auto &vertex : vtx)
		geo.vtx.push_back(vertex.pos);

	const Vertex missing; // all zero
	for (const auto &polygon : pol) {
		geo.binding.insert(geo.binding.end(), polygon.idx.begin(), polygon.idx.end());
		geo.pol.push_back({uint8_t(polygon.idx.size()), uint8_t(polygon.material)});

		for (const uint32_t i : polygon.idx) {
			// The attribute arrays must stay parallel to binding, so a bad index still pushes one
			// entry to each: with 3 vertices, index 7 gets zeros.
			const Vertex &vertex = i < vtx.size() ? vtx[i] : missing;
			geo.normal.push_back(vertex.normal);
			geo.color.push_back(vertex.color0);
			const tVec2<float> *uvs[8] = {&vertex.uv0, &vertex.uv1, &vertex.uv2, &vertex.uv3,
			                              &vertex.uv4, &vertex.uv5, &vertex.uv6, &vertex.uv7};
			for (int set = 0; set < 8; ++set)
				geo.uv[set].push_back(*uvs[set]);
		}
	}
	return geo;
}

void GeometryBuilder::Clear() {
	vtx.clear();
	pol.clear();
}

} // namespace qv
