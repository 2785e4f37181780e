/*
 * Builds light descriptions and sorts a scene's lights into the eight slots that the forward
 * shaders read. The three makers fill a common base through MakeLight and add what their type
 * needs; PrepareForwardPipelineLights then ranks the lights by priority and packs the winners into
 * vectors, using the spare w components for range and cone values. Slot 0 is reserved for a linear
 * light, and slots 1 to 7 take point and spot lights.
 */
#include "engine/forward/forward_pipeline_lights.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

ForwardPipelineLight MakeLight(ForwardPipelineLightType type, const Mat4 &world, const Color &diffuse,
                               const Color &specular, float priority, ForwardPipelineShadowType shadow_type,
                               float shadow_bias) {
	ForwardPipelineLight light;
	light.type = type;
	light.shadow_type = shadow_type;
	light.world = world;
	light.diffuse = diffuse;
	light.specular = specular;
	light.priority = priority;
	light.shadow_bias = shadow_bias;
	// Starting shadow range for every light type; the makers take no parameter for it, so a caller
	// wanting another range sets it on the returned light.
	light.shadow_near = 0.1f;
	light.shadow_far = 100.f;
	return light;
}

Vec4 Rgb0(const Color &c) { return {c.r, c.g, c.b, 0.f}; }

} // namespace

ForwardPipelineLight MakeForwardPipelinePointLight(const Mat4 &world, const Color &diffuse, const Color &specular,
                                                   float radius, float priority, ForwardPipelineShadowType shadow_type,
                                                   float shadow_bias) {
	ForwardPipelineLight light = MakeLight(FPLT_Point, world, diffuse, specular, priority, shadow_type, shadow_bias);
	light.radius = radius;
	return light;
}

ForwardPipelineLight MakeForwardPipelineSpotLight(const Mat4 &world, const Color &diffuse, const Color &specular,
                                                  float radius, float inner_angle, float outer_angle, float priority,
                                                  ForwardPipelineShadowType shadow_type, float shadow_bias) {
	ForwardPipelineLight light = MakeLight(FPLT_Spot, world, diffuse, specular, priority, shadow_type, shadow_bias);
	light.radius = radius;
	light.inner_angle = inner_angle;
	light.outer_angle = outer_angle;
	return light;
}

ForwardPipelineLight MakeForwardPipelineLinearLight(const Mat4 &world, const Color &diffuse, const Color &specular,
                                                    const Vec4 &pssm_split, float priority,
                                                    ForwardPipelineShadowType shadow_type, float shadow_bias) {
	ForwardPipelineLight light = MakeLight(FPLT_Linear, world, diffuse, specular, priority, shadow_type, shadow_bias);
	light.pssm_split = pssm_split;
	return light;
}

ForwardPipelineLights PrepareForwardPipelineLights(const std::vector<ForwardPipelineLight> &lights) {
	std::vector<const ForwardPipelineLight *> linear, other;
	// The pointers refer to the caller's vector, which spares copying lights that win no slot.
	for (const ForwardPipelineLight &light : lights)
		(light.type == FPLT_Linear ? linear : other).push_back(&light);
	const auto higher = [](const ForwardPipelineLight *a, const ForwardPipelineLight *b) {
		return a->priority > b->priority;
	};
	// A stable sort keeps lights of equal priority in their input order, so a tie is settled the
	// same way each time for the same list.
	std::stable_sort(linear.begin(), linear.end(), higher);
	std::stable_sort(other.begin(), other.end(), higher);

	ForwardPipelineLights slots;
	// One linear light at most is used; the others are dropped. Without any, slot 0 keeps its
	// defaults and point or spot lights still start at slot 1.
	if (!linear.empty()) {
		const ForwardPipelineLight &light = *linear.front();
		slots.pos[0] = Vec4(GetT(light.world), 0.f);
		slots.dir[0] = Vec4(GetZ(light.world), 0.f);
		slots.diffuse[0] = Rgb0(light.diffuse);
		slots.specular[0] = Rgb0(light.specular);
		slots.lights[0] = light;
	}
	// With nine point lights, the two of lowest priority are dropped.
	for (size_t i = 0; i < other.size() && i < 7; ++i) {
		const ForwardPipelineLight &light = *other[i];
		const bool spot = light.type == FPLT_Spot;
		// w holds the inverse radius: 4 gives 0.25, and a radius of 0 gives 0 instead of dividing
		// by zero.
		slots.pos[i + 1] = Vec4(GetT(light.world), light.radius == 0.f ? 0.f : 1.f / light.radius);
		// Cone angles are in radians and stored as cosines, inner here and outer in the diffuse w:
		// 0.5 and 0.7 become about 0.878 and 0.765.
		slots.dir[i + 1] = Vec4(GetZ(light.world), spot ? std::cos(light.inner_angle) : 0.f);
		slots.diffuse[i + 1] = {light.diffuse.r, light.diffuse.g, light.diffuse.b,
		                        spot ? std::cos(light.outer_angle) : 0.f};
		slots.specular[i + 1] = Rgb0(light.specular);
		slots.lights[i + 1] = light;
	}
	return slots;
}

} // namespace qv
