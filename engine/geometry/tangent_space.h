// Tangent-space generation over a mesh reached through callbacks. Faces of 3 and 4 corners get a unit tangent
// orthogonal to the corner's normal and the handedness sign of the texture mapping; other faces are skipped.
// Corners that share position, normal and texture coordinate, have the same handedness and tangents within the
// angular threshold share one tangent: the normalised mean of their tangents weighted by their corner angles.
#pragma once

namespace qv {

struct TangentSpaceContext;

struct TangentSpaceCallbacks {
	int (*getNumFaces)(const TangentSpaceContext *context);
	int (*getNumVerticesOfFace)(const TangentSpaceContext *context, int face);
	void (*getPosition)(const TangentSpaceContext *context, float position[3], int face, int corner);
	void (*getNormal)(const TangentSpaceContext *context, float normal[3], int face, int corner);
	void (*getTexCoord)(const TangentSpaceContext *context, float uv[2], int face, int corner);
	// Called once for every corner of every face of 3 or 4 corners; sign is +1 or -1.
	void (*setTSpaceBasic)(const TangentSpaceContext *context, const float tangent[3], float sign, int face,
	                       int corner);
};

struct TangentSpaceContext {
	const TangentSpaceCallbacks *callbacks;
	void *user_data;
};

// angular_threshold in degrees; 180 or more merges every corner group of one handedness. False when the
// context or one of its callbacks is missing.
bool genTangSpace(const TangentSpaceContext *context, float angular_threshold);

} // namespace qv
