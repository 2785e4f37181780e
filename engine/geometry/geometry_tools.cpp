/*
 * Derives per-corner normals, tangent frames and colours from a geometry's polygons, and validates
 * its arrays. The functions share one addressing scheme: corners are numbered through all polygons
 * in order, so a polygon's corner k sits at the polygon's start plus k, both in binding and in the
 * per-corner arrays. ComputeVertexNormal builds on ComputePolygonNormal, while
 * ComputeVertexTangent hands its inputs to the tangent-space generator, which reads and writes
 * corners through the MikkT callbacks. Adjacency tables come from the caller, and entries in them
 * that name nothing are skipped.
 */
#include "engine/geometry/geometry_tools.h"

#include <algorithm>
#include <cstddef>

#include "foundation/log.h"
#include "foundation/math/scalar.h"

namespace qv {

namespace {

bool NamesVertex(const Geometry &geo, size_t entry) {
	return entry < geo.binding.size() && geo.binding[entry] < geo.vtx.size();
}

} // namespace

std::vector<Vec3> ComputePolygonNormal(const Geometry &geo) {
	std::vector<Vec3> normals(geo.pol.size(), Vec3::Zero);
	size_t start = 0;
	for (size_t p = 0; p < geo.pol.size(); start += geo.pol[p].vtx_count, ++p) {
		// A skipped polygon keeps its zero normal, but start still advances, so later polygons
		// stay aligned.
		if (geo.pol[p].vtx_count < 3 || !NamesVertex(geo, start) || !NamesVertex(geo, start + 1) ||
		    !NamesVertex(geo, start + 2))
			continue;
		const Vec3 &p0 = geo.vtx[geo.binding[start]], &p1 = geo.vtx[geo.binding[start + 1]],
		           &p2 = geo.vtx[geo.binding[start + 2]];
		normals[p] = Normalize(Cross(p1 - p0, p2 - p0));
	}
	return normals;
}

std::vector<Vec3> ComputeVertexNormal(const Geometry &geo, const std::vector<VertexToPolygon> &vtx_to_pol,
                                      float angle) {
	const auto polygon_normals = ComputePolygonNormal(geo);
	// Comparing cosines spares an arc cosine per pair; a larger angle means a lower threshold. At
	// 1.047 radians (60 degrees) it is about 0.5, so a neighbour tilted by 45 degrees (0.707) is
	// merged and one at 90 degrees (0) is not.
	const float threshold = Cos(angle);

	std::vector<Vec3> normals(ComputeBindingCount(geo), Vec3::Zero);
	size_t entry = 0;
	for (size_t i = 0; i < geo.pol.size(); ++i) {
		const Vec3 &own = polygon_normals[i];
		for (uint32_t k = 0; k < geo.pol[i].vtx_count; ++k, ++entry) {
			if (!NamesVertex(geo, entry))
				continue;
			// The sum begins with the polygon's own normal, hence the q != i test below, without
			// which it would count twice.
			Vec3 sum = own;
			const uint32_t v = geo.binding[entry];
			if (v < vtx_to_pol.size()) {
				const auto &record = vtx_to_pol[v];
				const size_t count = std::min<size_t>(record.n, record.pol_index.size());
				for (size_t j = 0; j < count; ++j) {
					const uint32_t q = record.pol_index[j];
					// Neighbours are compared with the polygon's own normal and not with the
					// growing sum, so which ones join does not depend on their order.
					if (q != i && q < polygon_normals.size() && Dot(own, polygon_normals[q]) >= threshold)
						sum = sum + polygon_normals[q];
				}
			}
			normals[entry] = Normalize(sum);
		}
	}
	return normals;
}

namespace {

const MikkTUserData &UserData(const TangentSpaceContext *context) {
	return *static_cast<const MikkTUserData *>(context->user_data);
}

// The binding entry of a face's corner, or SIZE_MAX when the face or corner does not exist.
size_t CornerEntry(const MikkTUserData &data, int face, int corner) {
	// The corner test matters as much as the face test: a corner past the polygon's end would land
	// on the next polygon's entries.
	if (face < 0 || size_t(face) >= data.geo->pol.size() || size_t(face) >= data.polygon_index->size() || corner < 0 ||
	    corner >= data.geo->pol[face].vtx_count)
		return SIZE_MAX;
	return size_t((*data.polygon_index)[face]) + size_t(corner);
}

void Store(float out[3], const Vec3 &v) {
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}

} // namespace

int MikkT_getNumFace(const TangentSpaceContext *context) {
	return int(std::min<size_t>(UserData(context).geo->pol.size(), INT32_MAX));
}

int MikkT_getNumVerticesOfFace(const TangentSpaceContext *context, int face) {
	const Geometry &geo = *UserData(context).geo;
	return face >= 0 && size_t(face) < geo.pol.size() ? geo.pol[face].vtx_count : 0;
}

void MikkT_getPosition(const TangentSpaceContext *context, float position[3], int face, int corner) {
	const auto &data = UserData(context);
	const size_t e = CornerEntry(data, face, corner);
	Store(position, e != SIZE_MAX && NamesVertex(*data.geo, e) ? data.geo->vtx[data.geo->binding[e]] : Vec3::Zero);
}

void MikkT_getNormal(const TangentSpaceContext *context, float normal[3], int face, int corner) {
	const auto &data = UserData(context);
	const size_t e = CornerEntry(data, face, corner);
	// SIZE_MAX is below no vector size, so this one comparison also covers a missing corner.
	Store(normal, e < data.normals->size() ? (*data.normals)[e] : Vec3::Zero);
}

void MikkT_getTexCoord(const TangentSpaceContext *context, float uv[2], int face, int corner) {
	const auto &data = UserData(context);
	const size_t e = CornerEntry(data, face, corner);
	tVec2<float> value = tVec2<float>::Zero;
	if (data.uv_index < 8 && e < data.geo->uv[data.uv_index].size())
		value = data.geo->uv[data.uv_index][e];
	uv[0] = value.x;
	uv[1] = value.y;
}

void MikkT_setTSpaceBasic(const TangentSpaceContext *context, const float tangent[3], float sign, int face,
                          int corner) {
	const auto &data = UserData(context);
	const size_t e = CornerEntry(data, face, corner);
	// B is computed from the normal, so a corner without one is left unwritten too.
	if (e >= data.result->size() || e >= data.normals->size())
		return;
	const Vec3 T(tangent[0], tangent[1], tangent[2]);
	(*data.result)[e] = {T, Cross((*data.normals)[e], T) * sign};
}

std::vector<Geometry::TangentFrame> ComputeVertexTangent(const Geometry &geo, const std::vector<Vec3> &normals,
                                                         uint32_t uv_index, float angle) {
	const size_t corner_count = ComputeBindingCount(geo);
	std::vector<Geometry::TangentFrame> result(corner_count);
	// The generator runs only when every corner has a normal and names a vertex; otherwise the
	// zero frames go back untouched.
	if (normals.size() < corner_count || geo.binding.size() < corner_count)
		return result;
	for (size_t e = 0; e < corner_count; ++e)
		if (geo.binding[e] >= geo.vtx.size())
			return result;

	const auto polygon_index = ComputePolygonIndex(geo);
	MikkTUserData data{&geo, &normals, &polygon_index, &result, uv_index};
	static const TangentSpaceCallbacks callbacks{MikkT_getNumFace, MikkT_getNumVerticesOfFace, MikkT_getPosition,
	                                             MikkT_getNormal,  MikkT_getTexCoord,          MikkT_setTSpaceBasic};
	const TangentSpaceContext context{&callbacks, &data};
	// The generator takes degrees: 0.7854 radians times 57.295776 is about 45.
	genTangSpace(&context, angle * 57.295776f);
	return result;
}

void ReverseTangentFrame(Geometry &geo, bool reverse_T, bool reverse_B) {
	for (auto &frame : geo.tangent) {
		if (reverse_T)
			frame.T = Reverse(frame.T);
		if (reverse_B)
			frame.B = Reverse(frame.B);
	}
}

void SmoothVertexColor(Geometry &geo, const std::vector<uint32_t> &polygon_index,
                       const std::vector<VertexToVertex> &vtx_to_vtx) {
	if (geo.color.size() != ComputeBindingCount(geo))
		return;

	// A separate array is needed, since writing into geo.color would let later corners read
	// neighbours that are already smoothed.
	std::vector<Color> smoothed(geo.color.size());
	size_t entry = 0;
	for (size_t i = 0; i < geo.pol.size(); ++i) {
		for (uint32_t k = 0; k < geo.pol[i].vtx_count; ++k, ++entry) {
			// The corner itself weighs 4 and each neighbour 1: a channel of 1 with one neighbour
			// at 0 becomes 4 / 5 = 0.8, and without neighbours the colour stays as it was.
			Color sum = geo.color[entry] * 4.f;
			float weight = 4.f;
			// UINT32_MAX fails the size test below, so a corner without a binding entry gathers no
			// neighbours.
			const uint32_t v = entry < geo.binding.size() ? geo.binding[entry] : UINT32_MAX;
			if (v < vtx_to_vtx.size()) {
				const auto &record = vtx_to_vtx[v];
				const size_t count = std::min<size_t>(record.n, record.vtx.size());
				for (size_t j = 0; j < count; ++j) {
					const auto [p, c] = record.vtx[j];
					if (p >= geo.pol.size() || p >= polygon_index.size() ||
					    geo.pol[p].material != geo.pol[i].material || c < 0 || c >= geo.pol[p].vtx_count)
						continue;
					const size_t neighbour = size_t(polygon_index[p]) + size_t(c);
					if (neighbour >= geo.color.size())
						continue;
					sum = sum + geo.color[neighbour];
					weight += 1.f;
				}
			}
			smoothed[entry] = sum * (1.f / weight);
		}
	}
	geo.color = std::move(smoothed);
}

namespace {

constexpr int MaxValidationErrors = 32;

} // namespace

bool Validate(const Geometry &geo) {
	const size_t corner_count = ComputeBindingCount(geo);
	int errors = 0;

	auto check_size = [&](size_t size, bool may_be_empty, const char *message) {
		if ((!may_be_empty || size != 0) && size != corner_count) {
			warn(message);
			++errors;
		}
	};
	check_size(geo.binding.size(), false, "Invalid polygon vertex index count");
	check_size(geo.color.size(), true, "Invalid vertex color count");
	check_size(geo.normal.size(), true, "Invalid vertex normal count");
	check_size(geo.tangent.size(), true, "Invalid tangent frame count");
	for (const auto &uv : geo.uv)
		check_size(uv.size(), true, "Invalid UV count");

	// The reference checks stop at the error limit.
	auto reference_error = [&](const char *message) {
		warn(message);
		// Size errors count toward the limit too. There are at most 12 of them (4 arrays and 8 uv
		// sets), so errors starts below 32 here and the exact comparison cannot be stepped over.
		if (++errors != MaxValidationErrors)
			return false;
		warn("Too many errors in geometry, aborting validation");
		return true;
	};
	for (const uint32_t v : geo.binding)
		if (v >= geo.vtx.size() && reference_error("Invalid reference to non-existing vertex"))
			return false;
	// All four bone indices must exist, even those whose weight is 0.
	for (const auto &skin : geo.skin)
		for (const uint16_t bone : skin.index)
			if (bone >= geo.bind_pose.size() && reference_error("Invalid reference to non-existing bone"))
				return false;

	return errors == 0;
}

} // namespace qv
