/*
 * Derives counts and adjacency tables from a polygon mesh whose corners lie end to end in one
 * binding array. A corner's entry is its polygon's start plus its position, so the functions walk
 * polygons in order and sum their corner counts. The vertex-to-polygon table comes first, and the
 * vertex-to-vertex table is built from it and must be given one made from the same geometry.
 */
#include "engine/geometry/geometry.h"

#include <algorithm>

#include "foundation/log.h"

namespace qv {

size_t ComputeBindingCount(const Geometry &geo) {
	size_t count = 0;
	for (const auto &pol : geo.pol)
		count += pol.vtx_count;
	return count;
}

size_t ComputeTriangleCount(const Geometry &geo) {
	size_t count = 0;
	// A polygon of n corners gives n - 2 triangles: sizes 3, 4 and 2 give 1 + 2 + 0 = 3. Without
	// the test, a single corner would take one off the total.
	for (const auto &pol : geo.pol)
		if (pol.vtx_count >= 3)
			count += pol.vtx_count - 2;
	return count;
}

// A running sum of corner counts: polygons of 3, 4 and 3 corners start at 0, 3 and 7.
std::vector<uint32_t> ComputePolygonIndex(const Geometry &geo) {
	std::vector<uint32_t> index(geo.pol.size());
	uint32_t start = 0;
	for (size_t p = 0; p < geo.pol.size(); ++p) {
		index[p] = start;
		start += geo.pol[p].vtx_count;
	}
	return index;
}

namespace {

// Calls visit(polygon, corner position, vertex) for every corner whose binding entry exists and names a vertex.
template <typename Visit> void ForEachValidCorner(const Geometry &geo, Visit visit) {
	// Advances for skipped corners too, so one bad entry does not shift those after it.
	size_t entry = 0;
	for (size_t p = 0; p < geo.pol.size(); ++p)
		for (uint32_t k = 0; k < geo.pol[p].vtx_count; ++k, ++entry)
			if (entry < geo.binding.size() && geo.binding[entry] < geo.vtx.size())
				visit(uint32_t(p), k, geo.binding[entry]);
}

} // namespace

std::vector<VertexToPolygon> ComputeVertexToPolygon(const Geometry &geo) {
	std::vector<VertexToPolygon> vtx_to_pol(geo.vtx.size());
	ForEachValidCorner(geo, [&](uint32_t, uint32_t, uint32_t v) { ++vtx_to_pol[v].n; });

	for (auto &record : vtx_to_pol) {
		record.pol_index.resize(record.n);
		record.vtx_index.resize(record.n);
		// The count becomes the write cursor of the second pass, which visits the same corners and
		// so brings it back to the full count.
		record.n = 0;
	}

	ForEachValidCorner(geo, [&](uint32_t p, uint32_t k, uint32_t v) {
		auto &record = vtx_to_pol[v];
		record.pol_index[record.n] = p;
		record.vtx_index[record.n] = uint8_t(k);
		++record.n;
	});
	return vtx_to_pol;
}

namespace {

// The temporary neighbour list of one vertex: no duplicate pairs; once full, a new pair replaces the last.
void AppendNeighbour(std::vector<VertexToVertex::PolygonVertex> &list, uint32_t pol_index, int32_t vtx_index) {
	for (const auto &pair : list)
		if (pair.pol_index == pol_index && pair.vtx_index == vtx_index)
			return;

	if (list.size() < VertexToVertexLimit) {
		list.push_back({pol_index, vtx_index});
	} else {
		warn("Temporary list exceeded, vertex to vertex LUT corrupted");
		list.back() = {pol_index, vtx_index};
	}
}

} // namespace

std::vector<VertexToVertex> ComputeVertexToVertex(const Geometry &geo, const std::vector<VertexToPolygon> &vtx_to_pol) {
	const auto pol_start = ComputePolygonIndex(geo);

	std::vector<VertexToVertex> vtx_to_vtx(geo.vtx.size());
	std::vector<VertexToVertex::PolygonVertex> list;
	list.reserve(VertexToVertexLimit);

	for (size_t v = 0; v < vtx_to_vtx.size() && v < vtx_to_pol.size(); ++v) {
		const auto &record = vtx_to_pol[v];
		// Keeps the reads inside pol_index even if a record's n claims more.
		const size_t count = std::min<size_t>(record.n, record.pol_index.size());

		list.clear();
		for (size_t j = 0; j < count; ++j) {
			const uint32_t p = record.pol_index[j];
			if (p >= geo.pol.size())
				continue;
			const int32_t c = geo.pol[p].vtx_count;

			int32_t m = 0;
			while (m < c && !(pol_start[p] + m < geo.binding.size() && geo.binding[pol_start[p] + m] == v))
				++m;

			// Neighbours wrap around the polygon: in a quad, corner 0 has 3 and 1, and corner 3
			// has 2 and 0.
			int32_t previous = (m > 0 ? m : m + c) - 1;
			if (previous >= c)
				previous -= c;
			int32_t next = (m < -1 ? m + c : m) + 1;
			if (next >= c)
				next -= c;

			// Pairs hold corner positions, not vertices, so a neighbour across an edge shared by
			// two polygons is listed once for each polygon.
			AppendNeighbour(list, p, previous);
			AppendNeighbour(list, p, next);
		}

		vtx_to_vtx[v].n = uint16_t(list.size());
		// Copied, not moved, so the reserved buffer serves the next vertex.
		vtx_to_vtx[v].vtx = list;
	}
	return vtx_to_vtx;
}

// Materials 0 and 5 alone give 6: unused indices below the highest are counted.
uint32_t GetMaterialCount(const Geometry &geo) {
	uint32_t count = 0;
	for (const auto &pol : geo.pol)
		if (pol.material >= count)
			count = pol.material + 1u;
	return count;
}

} // namespace qv
