// Tools that derive or repair a geometry's per-corner attributes (polygon and smoothed corner normals, tangent
// frames, colour smoothing) and the validator. Per-corner results have one entry per corner, in binding order.
// Geometry reaches them unvalidated from files and scripts: whatever is missing or names nothing is read as
// zero or left out, never read past.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry/geometry.h"
#include "engine/geometry/tangent_space.h"

namespace qv {

// The normalised cross product of the first three corners' edges; zero below 3 corners.
std::vector<Vec3> ComputePolygonNormal(const Geometry &geo);
// Each corner's polygon normal plus those of the other polygons around its vertex within angle (radians),
// normalised. A corner whose vertex does not exist gets a zero normal.
std::vector<Vec3> ComputeVertexNormal(const Geometry &geo, const std::vector<VertexToPolygon> &vtx_to_pol, float angle);
// Tangent frames from the given per-corner normals and uv set uv_index (8 and above read (0, 0)); corners
// merge their tangents within angle (radians). Faces of other than 3 or 4 corners keep zero frames, and so
// does every corner when a corner names no vertex or normals has fewer entries than corners.
std::vector<Geometry::TangentFrame> ComputeVertexTangent(const Geometry &geo, const std::vector<Vec3> &normals,
                                                         uint32_t uv_index, float angle);
void ReverseTangentFrame(Geometry &geo, bool reverse_T, bool reverse_B);
// Each corner colour becomes (4 × its colour + the colours of its vertex's neighbour corners in polygons of
// the same material) / (4 + their count), all from the old colours. Nothing changes unless color has one
// entry per corner.
void SmoothVertexColor(Geometry &geo, const std::vector<uint32_t> &polygon_index,
                       const std::vector<VertexToVertex> &vtx_to_vtx);
// Checks array sizes and vertex and bone references, warning once per error; stops at 32 errors.
bool Validate(const Geometry &geo);

// What ComputeVertexTangent hands the tangent-space generator.
struct MikkTUserData {
	const Geometry *geo;
	const std::vector<Vec3> *normals;
	const std::vector<uint32_t> *polygon_index;
	std::vector<Geometry::TangentFrame> *result;
	uint32_t uv_index;
};

// The generator's callbacks over a MikkTUserData; a corner that is out of range reads zero and is not written.
int MikkT_getNumFace(const TangentSpaceContext *context);
int MikkT_getNumVerticesOfFace(const TangentSpaceContext *context, int face);
void MikkT_getPosition(const TangentSpaceContext *context, float position[3], int face, int corner);
void MikkT_getNormal(const TangentSpaceContext *context, float normal[3], int face, int corner);
void MikkT_getTexCoord(const TangentSpaceContext *context, float uv[2], int face, int corner);
// T = tangent, B = Cross(normal, tangent) × sign.
void MikkT_setTSpaceBasic(const TangentSpaceContext *context, const float tangent[3], float sign, int face, int corner);

} // namespace qv
