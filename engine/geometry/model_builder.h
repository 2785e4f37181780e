// Vertices and triangles collected on the CPU in lists, one per material, welded as they are added, then packed
// into a vertex layout, optionally reordered by meshoptimizer and handed to a callback or made into a GPU model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <bgfx/bgfx.h>

#include "engine/geometry/vertex.h"
#include "engine/render/model.h"
#include "foundation/math/minmax.h"

namespace qv {

// Positions, normals, tangents, binormals and colours within FLT_EPSILON per component, texture coordinates
// within 0.00001, bone index bytes equal, weights equal as floats (0 equals -0, a NaN equals nothing).
bool operator==(const Vertex &a, const Vertex &b);
inline bool operator!=(const Vertex &a, const Vertex &b) { return !(a == b); }

// 64-bit FNV-1a over the record's 196 bytes in memory order.
uint64_t HashVertex(const Vertex &vertex);

enum ModelOptimisationLevel { MOL_None = 0, MOL_VertexCache = 1, MOL_Full = 2 };

// Receives each list that Make hands over; the references are valid during the call only.
typedef void (*ModelBuilderListCallback)(const bgfx::VertexLayout &layout, const MinMax &bounds,
                                         const std::vector<uint32_t> &indices, const std::vector<uint8_t> &vertex_data,
                                         const std::vector<uint16_t> &bones_table, uint16_t material, void *user);

struct ModelBuilder {
	struct List {
		std::vector<uint32_t> idx; // three per triangle, into vtx
		std::vector<Vertex> vtx;   // welded
		std::vector<uint16_t> bones_table;
		// Weld lookup, vertex hash to index in vtx. Only ever looked up, so a hash map gives the results of an
		// ordered one; the key is already a hash, which std::hash<uint64_t> passes through.
		std::unordered_map<uint64_t, uint32_t> vtx_map;
		uint16_t mat = 0; // set when the list is ended
	};

	uint64_t hash_collision = 0; // weld lookups whose hash named a vertex that was not equal
	std::vector<List> lists;     // the last one is open; never empty

	ModelBuilder();

	// Welds the vertex into the open list and returns its index there: the vertex of the same hash when it has
	// the same bytes or is equal to it (a NaN equals nothing, but the same bytes weld), else after a collision
	// the first such vertex of the list, else a new one.
	uint32_t AddVertex(const Vertex &vertex);
	// Indices are taken as passed; Make refuses a list that names a vertex it does not hold.
	void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
	void AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);       // (a, b, c), (a, c, d)
	void AddPolygon(const std::vector<uint32_t> &idxs);                 // a fan from the first; fewer than 3 add nothing
	void AddBoneIdx(uint16_t idx);
	size_t GetCurrentListIndexCount() const;

	// With indices: records the material, opens the next list and returns true. Without: discards the open
	// list's vertices, bones and lookup (its material stays) and returns false.
	bool EndList(uint16_t material);
	// Back to one empty open list and no collision.
	void Clear();

	// Packs each list holding indices and vertices into the layout, optimises it by level and hands it to
	// callback, in list order; a level past MOL_Full hands nothing. verbose logs each list and a summary.
	void Make(const bgfx::VertexLayout &layout, ModelBuilderListCallback callback, void *user,
	          ModelOptimisationLevel level, bool verbose) const;
	// One 32-bit index buffer and one vertex buffer per list that Make hands over; the bind pose stays empty.
	Model MakeModel(const bgfx::VertexLayout &layout, ModelOptimisationLevel level, bool verbose) const;
};

} // namespace qv
