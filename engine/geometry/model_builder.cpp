/*
 * Collects welded vertices and triangle indices in lists, then turns each list into packed
 * buffers. Geometry enters through AddVertex, whose returned index feeds the triangle methods;
 * both work on the last entry of lists, which EndList closes before opening another. Make walks
 * the lists without changing them: it checks indices, packs vertices, reorders by level and calls
 * back, and MakeModel is Make with a callback that creates bgfx buffers. An index belongs to its
 * own list, so one obtained before a successful EndList must not be used after it.
 */
#include "engine/geometry/model_builder.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <meshoptimizer.h>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"

namespace qv {

namespace {

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// kFnvPrime^k: a run of k zero bytes only multiplies, so it folds into one product. Most of a vertex is zero
// (unused uv sets and colours, tangents, bones), and this keeps the byte-serial hash off the weld's critical path.
constexpr std::array<uint64_t, sizeof(Vertex) + 1> kPrimePowers = [] {
	std::array<uint64_t, sizeof(Vertex) + 1> powers{};
	powers[0] = 1;
	// Products wrap modulo 2^64, exactly as the byte-by-byte hash would, so folding a run gives
	// the same result.
	for (size_t k = 1; k < powers.size(); ++k)
		powers[k] = powers[k - 1] * kFnvPrime;
	return powers;
}();

// A NaN on either side makes the comparison false, and so do two infinities of the same sign,
// whose difference is NaN.
bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }
// The single & evaluates all components without short-circuit branches; the operands are plain
// bools, so the result is that of &&.
bool Near(const Vec3 &a, const Vec3 &b, float tolerance) {
	return Near(a.x, b.x, tolerance) & Near(a.y, b.y, tolerance) & Near(a.z, b.z, tolerance);
}
bool Near(const tVec2<float> &a, const tVec2<float> &b, float tolerance) {
	return Near(a.x, b.x, tolerance) & Near(a.y, b.y, tolerance);
}
bool Near(const Color &a, const Color &b, float tolerance) {
	return Near(a.r, b.r, tolerance) & Near(a.g, b.g, tolerance) & Near(a.b, b.b, tolerance) &
	       Near(a.a, b.a, tolerance);
}

constexpr float kUvTolerance = 0.00001f;

// Entry t must stay the member for TexCoord0 + t, because PackVertices uses one counter for both.
// kColors pairs with Color0 + c in the same way.
constexpr tVec2<float> Vertex::*kUvs[8] = {&Vertex::uv0, &Vertex::uv1, &Vertex::uv2, &Vertex::uv3,
                                          &Vertex::uv4, &Vertex::uv5, &Vertex::uv6, &Vertex::uv7};
constexpr Color Vertex::*kColors[4] = {&Vertex::color0, &Vertex::color1, &Vertex::color2, &Vertex::color3};

// What each bone index is multiplied by so that the attribute stores the index itself: a normalised integer
// attribute reads its input as a fraction of the type's largest value, anything else takes the number.
std::array<float, 4> BoneIndexScale(const bgfx::VertexLayout &layout) {
	std::array<float, 4> scale{1.f, 1.f, 1.f, 1.f};
	uint8_t num;
	bgfx::AttribType::Enum type;
	bool normalized, as_int;
	layout.decode(bgfx::Attrib::Indices, num, type, normalized, as_int);
	if (!normalized)
		return scale;
	for (size_t k = 0; k < 4; ++k) {
		// Bone 51 in a normalised Uint8 attribute is passed as 51 / 255 = 0.2. The fourth Uint10
		// component has two bits, hence 3 as its largest value. Types not listed keep a factor of
		// 1.
		if (type == bgfx::AttribType::Uint8)
			scale[k] = 1.f / 255.f;
		else if (type == bgfx::AttribType::Uint10)
			scale[k] = k < 3 ? 1.f / 1023.f : 1.f / 3.f;
		else if (type == bgfx::AttribType::Int16)
			scale[k] = 1.f / 32767.f;
	}
	return scale;
}

// Packs every vertex of the list into data (vertex count x stride bytes) and returns the positions' bounds.
MinMax PackVertices(const std::vector<Vertex> &vtx, const bgfx::VertexLayout &layout, uint8_t *data) {
	using bgfx::Attrib;
	// Asked once per list, since the layout is the same for every vertex of the loop below.
	const bool normal = layout.has(Attrib::Normal), tangent = layout.has(Attrib::Tangent),
	           bitangent = layout.has(Attrib::Bitangent), indices = layout.has(Attrib::Indices),
	           weight = layout.has(Attrib::Weight);
	bool colors[4], uvs[8];
	for (int c = 0; c < 4; ++c)
		colors[c] = layout.has(Attrib::Enum(Attrib::Color0 + c));
	for (int t = 0; t < 8; ++t)
		uvs[t] = layout.has(Attrib::Enum(Attrib::TexCoord0 + t));
	const std::array<float, 4> index_scale = indices ? BoneIndexScale(layout) : std::array<float, 4>{};

	MinMax bounds;
	for (uint32_t i = 0; i < vtx.size(); ++i) {
		const Vertex &v = vtx[i];
		// vertexPack takes an array of four floats, so shorter attributes are padded with zeros.
		const float position[4] = {v.pos.x, v.pos.y, v.pos.z, 0.f};
		bgfx::vertexPack(position, false, Attrib::Position, layout, data, i);
		auto pack_vec3 = [&](const Vec3 &value, Attrib::Enum attrib) {
			const float in[4] = {value.x, value.y, value.z, 0.f};
			bgfx::vertexPack(in, true, attrib, layout, data, i);
		};
		if (normal)
			pack_vec3(v.normal, Attrib::Normal);
		if (tangent)
			pack_vec3(v.tangent, Attrib::Tangent);
		if (bitangent)
			pack_vec3(v.binormal, Attrib::Bitangent);
		for (int c = 0; c < 4; ++c)
			if (colors[c]) {
				const Color &color = v.*kColors[c];
				const float in[4] = {color.r, color.g, color.b, color.a};
				bgfx::vertexPack(in, true, Attrib::Enum(Attrib::Color0 + c), layout, data, i);
			}
		for (int t = 0; t < 8; ++t)
			if (uvs[t]) {
				const tVec2<float> &uv = v.*kUvs[t];
				const float in[4] = {uv.x, uv.y, 0.f, 0.f};
				bgfx::vertexPack(in, true, Attrib::Enum(Attrib::TexCoord0 + t), layout, data, i);
			}
		if (indices) {
			float in[4];
			for (int k = 0; k < 4; ++k)
				in[k] = float(v.index[k]) * index_scale[k];
			bgfx::vertexPack(in, false, Attrib::Indices, layout, data, i);
		}
		if (weight)
			bgfx::vertexPack(v.weight, true, Attrib::Weight, layout, data, i);
		// Every vertex of the list widens the bounds, including those that no triangle names.
		bounds = Union(bounds, v.pos);
	}
	return bounds;
}

// The checks that keep a list from reading past its vertices or from meshoptimizer's assertions, which end the
// process. Each refusal is one warning.
bool CanHandOver(const ModelBuilder::List &list, size_t list_number, ModelOptimisationLevel level) {
	const size_t vertex_count = list.vtx.size();
	// Checked at every level, since even an unoptimised list is drawn with these indices. With 3
	// vertices the highest index accepted is 2.
	for (const uint32_t index : list.idx)
		if (index >= vertex_count) {
			warn(format("ModelBuilder: list %1 indexes vertex %2 of %3, list skipped")
			         .arg(list_number)
			         .arg(index)
			         .arg(vertex_count)
			         .c_str());
			return false;
		}
	if ((level == MOL_VertexCache || level == MOL_Full) && list.idx.size() % 3 != 0) {
		warn(format("ModelBuilder: list %1 holds %2 indexes, not whole triangles, list skipped")
		         .arg(list_number)
		         .arg(list.idx.size())
		         .c_str());
		return false;
	}
	return true;
}

// The overdraw and fetch passes take records of 12 to 256 bytes, the first in steps of 4.
bool FitsFullOptimisation(uint32_t stride) { return stride >= 12 && stride <= 256 && stride % 4 == 0; }

// The callback MakeModel gives to Make, with user pointing at the Model being filled. bgfx must be
// initialised by then. bgfx::copy duplicates the bytes, which is needed because the vectors may be
// gone once the call returns.
void AppendToModel(const bgfx::VertexLayout &layout, const MinMax &bounds, const std::vector<uint32_t> &indices,
                   const std::vector<uint8_t> &vertex_data, const std::vector<uint16_t> &bones_table,
                   uint16_t material, void *user) {
	Model &model = *static_cast<Model *>(user);
	const bgfx::IndexBufferHandle index_buffer = bgfx::createIndexBuffer(
	    bgfx::copy(indices.data(), uint32_t(indices.size() * sizeof(uint32_t))), BGFX_BUFFER_INDEX32);
	const bgfx::VertexBufferHandle vertex_buffer =
	    bgfx::createVertexBuffer(bgfx::copy(vertex_data.data(), uint32_t(vertex_data.size())), layout, BGFX_BUFFER_NONE);
	// Bounds, buffers and material are pushed together so that one position in the three arrays
	// describes one list.
	model.bounds.push_back(bounds);
	model.lists.push_back({index_buffer, vertex_buffer, bones_table});
	model.mats.push_back(material);
}

// Growing lists may move its elements, so a reference to an earlier list must not be used after
// this call.
void OpenList(std::vector<ModelBuilder::List> &lists) {
	ModelBuilder::List &list = lists.emplace_back();
	list.idx.reserve(256);
	list.vtx.reserve(256);
}

// The same bytes, or equal: a vertex holding a NaN equals nothing, not even itself.
bool Welds(const Vertex &kept, const Vertex &vertex) {
	return std::memcmp(&kept, &vertex, sizeof(Vertex)) == 0 || kept == vertex;
}

} // namespace

// Tolerances are absolute: neighbouring floats between 1 and 2 differ by FLT_EPSILON and match,
// while from 2 upwards they lie further apart and must be identical. The relation is not
// transitive either: 0 matches 1e-7 and 1e-7 matches 2e-7, but 0 does not match 2e-7.
bool operator==(const Vertex &a, const Vertex &b) {
	bool equal = Near(a.pos, b.pos, FLT_EPSILON) & Near(a.normal, b.normal, FLT_EPSILON) &
	             Near(a.tangent, b.tangent, FLT_EPSILON) & Near(a.binormal, b.binormal, FLT_EPSILON);
	for (const auto uv : kUvs)
		equal &= Near(a.*uv, b.*uv, kUvTolerance);
	for (const auto color : kColors)
		equal &= Near(a.*color, b.*color, FLT_EPSILON);
	for (int k = 0; k < 4; ++k)
		equal &= (a.index[k] == b.index[k]) & (a.weight[k] == b.weight[k]);
	return equal;
}

uint64_t HashVertex(const Vertex &vertex) {
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&vertex);
	uint64_t h = kFnvBasis;
	size_t zero_run = 0;
	// The loop reads whole words, so a size that is no multiple of 4 would make the last read run
	// past the record.
	static_assert(sizeof(Vertex) % 4 == 0);
	for (size_t at = 0; at < sizeof(Vertex); at += 4) {
		uint32_t word;
		std::memcpy(&word, bytes + at, 4);
		if (word == 0) {
			zero_run += 4;
			continue;
		}
		// The pending zeros must be applied before the next non-zero word, as the hash depends on
		// byte order. After three zero words this multiplies by the prime's 12th power; with none
		// pending, by 1.
		h *= kPrimePowers[zero_run];
		zero_run = 0;
		for (size_t k = 0; k < 4; ++k)
			h = (h ^ bytes[at + k]) * kFnvPrime;
	}
	// Accounts for zeros at the end. An all-zero vertex arrives here with the full record size as
	// its run, which is why the table has one entry more than the record has bytes.
	return h * kPrimePowers[zero_run];
}

// The adding methods call lists.back() unchecked, so an open list has to exist from the start.
ModelBuilder::ModelBuilder() {
	lists.reserve(4);
	lists.emplace_back();
}

// The hash decides first and the tolerant comparison runs after a hash hit. Two vertices that
// differ by a tiny amount, or by 0 against -0, normally hash differently and both stay.
uint32_t ModelBuilder::AddVertex(const Vertex &vertex) {
	List &list = lists.back();
	const uint32_t n = uint32_t(list.vtx.size());
	// One probe both looks the hash up and claims it for index n, the place the vertex takes if it
	// is new.
	const auto [entry, inserted] = list.vtx_map.try_emplace(HashVertex(vertex), n);
	if (inserted) {
		try {
			list.vtx.push_back(vertex);
		} catch (...) {
			list.vtx_map.erase(entry); // no entry may name a vertex that is not there
			throw;
		}
		return n;
	}
	// An entry seeded from outside may name no vertex: that is a collision too.
	if (entry->second < n && Welds(list.vtx[entry->second], vertex))
		return entry->second;
	// Only a true collision of the hash gets here, since vertices of the same bytes weld above.
	++hash_collision;
	// The map keeps one index per hash, so a vertex appended after a collision is not in it.
	// Adding that vertex again comes back here, counts another collision and is found by this
	// scan.
	for (uint32_t i = 0; i < n; ++i)
		if (Welds(list.vtx[i], vertex))
			return i;
	list.vtx.push_back(vertex);
	return n;
}

void ModelBuilder::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
	std::vector<uint32_t> &idx = lists.back().idx;
	idx.push_back(a);
	idx.push_back(b);
	idx.push_back(c);
}

void ModelBuilder::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
	AddTriangle(a, b, c);
	AddTriangle(a, c, d);
}

// Five indices give (0, 1, 2), (0, 2, 3) and (0, 3, 4), so the outline should be convex. Writing k
// + 1 < size() rather than k < size() - 1 keeps an empty input from wrapping around.
void ModelBuilder::AddPolygon(const std::vector<uint32_t> &idxs) {
	for (size_t k = 1; k + 1 < idxs.size(); ++k)
		AddTriangle(idxs[0], idxs[k], idxs[k + 1]);
}

void ModelBuilder::AddBoneIdx(uint16_t idx) { lists.back().bones_table.push_back(idx); }

size_t ModelBuilder::GetCurrentListIndexCount() const { return lists.back().idx.size(); }

bool ModelBuilder::EndList(uint16_t material) {
	List &list = lists.back();
	if (!list.idx.empty()) {
		// Set before OpenList, which can leave the reference list dangling.
		list.mat = material;
		OpenList(lists);
		return true;
	}
	// The lookup has to go together with the vertices, or its entries would name vertices that no
	// longer exist.
	list.vtx.clear();
	list.bones_table.clear();
	list.vtx_map.clear();
	return false;
}

void ModelBuilder::Clear() {
	hash_collision = 0;
	lists.clear();
	OpenList(lists);
}

// Also covers the last list if it was never ended; its material is then still the default 0. The
// builder stays as it was, so the same geometry can be made again with another layout or level.
void ModelBuilder::Make(const bgfx::VertexLayout &layout, ModelBuilderListCallback callback, void *user,
                        ModelOptimisationLevel level, bool verbose) const {
	ProfilerPerfSection section("ModelBuilder::Make");
	const uint32_t stride = layout.getStride();
	uint64_t vertices_handled = 0;

	for (size_t number = 0; number < lists.size(); ++number) {
		const List &list = lists[number];
		if (list.idx.empty() || list.vtx.empty() || !CanHandOver(list, number, level))
			continue;
		const size_t index_count = list.idx.size(), vertex_count = list.vtx.size();

		// Starts zero-filled, so bytes of a record that no attribute writes have a fixed value.
		std::vector<uint8_t> vertex_data(vertex_count * stride);
		const MinMax bounds = PackVertices(list.vtx, layout, vertex_data.data());
		vertices_handled += vertex_count;
		if (verbose)
			debug(format("End list %1 indexes, %2 vertices, material index %3")
			          .arg(index_count)
			          .arg(vertex_count)
			          .arg(list.mat)
			          .c_str());

		if (level == MOL_None) {
			callback(layout, bounds, list.idx, vertex_data, list.bones_table, list.mat, user);
		} else if (level == MOL_VertexCache || level == MOL_Full) {
			// The passes write to separate buffers because the builder's own indices are const
			// here. Triangles change order, but the vertex numbering stays until the fetch pass.
			std::vector<uint32_t> cache_order(index_count);
			meshopt_optimizeVertexCache(cache_order.data(), list.idx.data(), index_count, vertex_count);
			if (level == MOL_VertexCache || !FitsFullOptimisation(stride)) {
				if (level == MOL_Full)
					warn(format("ModelBuilder: list %1 has a vertex stride of %2 bytes, which the overdraw and "
					            "fetch passes cannot take; vertex cache order only")
					         .arg(number)
					         .arg(stride)
					         .c_str());
				callback(layout, bounds, cache_order, vertex_data, list.bones_table, list.mat, user);
				continue;
			}
			std::vector<uint32_t> draw_order(index_count);
			// Works on the cache-ordered indices and may worsen vertex cache efficiency by up to 5
			// percent (1.05) to reduce overdraw. It reads the position as the three floats at the
			// start of each record.
			meshopt_optimizeOverdraw(draw_order.data(), cache_order.data(), index_count,
			                         reinterpret_cast<const float *>(vertex_data.data()), vertex_count, stride, 1.05f);
			// Runs last because it numbers vertices by first use, which needs the final triangle
			// order. Positions only move between records, so the bounds still hold.
			std::vector<uint8_t> fetch_order(vertex_count * stride);
			// Rewrites draw_order in place; the records of vertices that no index uses stay zero at the end.
			meshopt_optimizeVertexFetch(fetch_order.data(), draw_order.data(), index_count, vertex_data.data(),
			                            vertex_count, stride);
			callback(layout, bounds, draw_order, fetch_order, list.bones_table, list.mat, user);
		}
	}

	if (verbose) {
		// Guards the division below, which is an integer one: 3 collisions over 1000 vertices
		// print as 0 percent.
		if (vertices_handled != 0)
			debug(format("Vertex hash collision: %1 (%2%)")
			          .arg(hash_collision)
			          .arg(hash_collision * 100 / vertices_handled)
			          .c_str());
		else
			debug("No vertex in geometry!");
	}
}

Model ModelBuilder::MakeModel(const bgfx::VertexLayout &layout, ModelOptimisationLevel level, bool verbose) const {
	ProfilerPerfSection section("ModelBuilder::MakeModel");
	Model model;
	model.bounds.reserve(16);
	model.lists.reserve(16);
	model.mats.reserve(16);
	// Make calls back before it returns, so passing the address of a local is fine. Lists that
	// Make skips leave no gap, so a position in the model can be lower than the list's number in
	// the builder.
	Make(layout, AppendToModel, &model, level, verbose);
	return model;
}

} // namespace qv
