// The lights of the forward pipeline: records built by scripts or from a scene, and their packing into eight
// slots (0: the one linear light, 1 to 7: point and spot lights) as the four Vec4 arrays the shaders read.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/mat4.h"
#include "foundation/math/vector.h"

namespace qv {

enum ForwardPipelineLightType : int32_t { FPLT_Point = 1, FPLT_Spot = 2, FPLT_Linear = 3 };
enum ForwardPipelineShadowType : int32_t { FPST_None = 0, FPST_Map = 1 };

struct ForwardPipelineLight {
	ForwardPipelineLightType type = ForwardPipelineLightType(0);
	ForwardPipelineShadowType shadow_type = FPST_None;
	Mat4 world;                // translation: position; Z axis: the direction the light shines
	Color diffuse, specular;   // already multiplied by their intensities; alpha unused
	float radius = 0.f;        // point and spot range; 0 is unbounded
	float inner_angle = 0.f;   // spot cone half-angles, radians
	float outer_angle = 0.f;
	Vec4 pssm_split = {0.f, 0.f, 0.f, 0.f}; // far distances of a linear light's four shadow slices
	float priority = 0.f;      // higher wins a slot
	float shadow_bias = 0.f;
	float shadow_near = 0.f, shadow_far = 0.f; // planes of the spot shadow projection
};

struct ForwardPipelineLights {
	Vec4 pos[8] = {}, dir[8] = {}, diffuse[8] = {}, specular[8] = {};
	ForwardPipelineLight lights[8]; // the record in each slot; empty slots are all zero
};

// Arguments are copied as given (no clamping, no normalisation); shadow planes 0.1 and 100.
ForwardPipelineLight MakeForwardPipelinePointLight(const Mat4 &world, const Color &diffuse, const Color &specular,
                                                   float radius, float priority, ForwardPipelineShadowType shadow_type,
                                                   float shadow_bias);
ForwardPipelineLight MakeForwardPipelineSpotLight(const Mat4 &world, const Color &diffuse, const Color &specular,
                                                  float radius, float inner_angle, float outer_angle, float priority,
                                                  ForwardPipelineShadowType shadow_type, float shadow_bias);
ForwardPipelineLight MakeForwardPipelineLinearLight(const Mat4 &world, const Color &diffuse, const Color &specular,
                                                    const Vec4 &pssm_split, float priority,
                                                    ForwardPipelineShadowType shadow_type, float shadow_bias);

// Slot 0 from the linear light of highest priority, slots 1 to 7 from the seven other lights of highest priority
// (any type but linear), each kind in descending priority with equal priorities in input order.
ForwardPipelineLights PrepareForwardPipelineLights(const std::vector<ForwardPipelineLight> &lights);

} // namespace qv
