// Light components: the creators of each kind, the clamped radius, cone and shadow-range setters, the
// handle members, and the list of lit nodes.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// One message for the field helpers and for the setters that fetch the record themselves.
const char *const StaleLight = LightWarnings.stale;

// Serves both as the lowest shadow near distance and as the gap kept between inner and outer angle
// and between shadow near and far.
constexpr float ClampE = 0.0001f;
// Stored in point and spot lights, which take no split argument, and used as the fallback when a
// split is read.
const Vec4 ZeroSplit{0.f, 0.f, 0.f, 0.f};

// Binds the shared helper to light records and their warning; the qv:: prefix picks that helper
// and not this template. T is deduced from the field and from the fallback, so the two must match
// exactly: 0 in place of 0.f for a float field would not compile.
template <typename T> T ReadField(const Scene::Light_ *light, T Scene::Light_::*field, const T &fallback) {
	return qv::ReadField(light, field, fallback, StaleLight);
}

// Stores the value as given. Setters that need a limit apply it before calling this or write the
// record directly.
template <typename T> void WriteField(Scene::Light_ *light, T Scene::Light_::*field, const T &value) {
	qv::WriteField(light, field, value, StaleLight);
}

// Never below e, even when the far plane leaves no room.
float ClampShadowNear(float shadow_near, float shadow_far) {
	// With near 5 and far 2 the result is 1.9999. With near 5 and far 0 the room left would be
	// negative, so the inner max lifts it to 0.0001.
	return shadow_near < ClampE ? ClampE : std::min(shadow_near, std::max(shadow_far - ClampE, ClampE));
}

} // namespace

// The record keeps the defaults of Light_. The handle returned pairs the scene's cell with the
// reference of the new pool entry, as in the other creators.
Light Scene::CreateLight() { return {cell, lights.add_ref(Light_{})}; }

// Takes no cone angles or shadow range, so those fields keep the defaults of Light_.
Light Scene::CreatePointLight(float radius, const Color &diffuse, float diffuse_intensity, const Color &specular,
                              float specular_intensity, float priority, LightShadowType shadow_type,
                              float shadow_bias) {
	Light_ record;
	record.type = LT_Point;
	record.shadow_type = shadow_type;
	record.diffuse = diffuse;
	record.diffuse_intensity = diffuse_intensity;
	record.specular = specular;
	record.specular_intensity = specular_intensity;
	record.radius = radius;
	record.pssm_split = ZeroSplit;
	record.priority = priority;
	record.shadow_bias = shadow_bias;
	// The record is moved into the pool and must not be used after this; later changes go through
	// the reference.
	return {cell, lights.add_ref(std::move(record))};
}

Light Scene::CreateSpotLight(float radius, float inner_angle, float outer_angle, const Color &diffuse,
                             float diffuse_intensity, const Color &specular, float specular_intensity, float priority,
                             LightShadowType shadow_type, float shadow_bias, float shadow_near, float shadow_far) {
	Light_ record;
	record.type = LT_Spot;
	record.shadow_type = shadow_type;
	record.diffuse = diffuse;
	record.diffuse_intensity = diffuse_intensity;
	record.specular = specular;
	record.specular_intensity = specular_intensity;
	record.radius = radius;
	record.inner_angle = inner_angle;
	record.outer_angle = outer_angle;
	record.pssm_split = ZeroSplit;
	record.priority = priority;
	record.shadow_bias = shadow_bias;
	// Near is settled first because the far limit on the next line is measured from it. For near 1
	// and far 0.5, near becomes 0.4999 and far stays 0.5; for near 10 and far 0 they become 0.0001
	// and 0.0002.
	record.shadow_near = ClampShadowNear(shadow_near, shadow_far);
	record.shadow_far = std::max(shadow_far, record.shadow_near + ClampE);
	return {cell, lights.add_ref(std::move(record))};
}

// The one creator that takes a split. The radius, cone angles and shadow range stay at the
// defaults of Light_.
Light Scene::CreateLinearLight(const Color &diffuse, float diffuse_intensity, const Color &specular,
                               float specular_intensity, float priority, LightShadowType shadow_type, float shadow_bias,
                               const Vec4 &pssm_split) {
	Light_ record;
	record.type = LT_Linear;
	record.shadow_type = shadow_type;
	record.diffuse = diffuse;
	record.diffuse_intensity = diffuse_intensity;
	record.specular = specular;
	record.specular_intensity = specular_intensity;
	record.pssm_split = pssm_split;
	record.priority = priority;
	record.shadow_bias = shadow_bias;
	return {cell, lights.add_ref(std::move(record))};
}

// Only the pool entry is removed. Nodes are not visited, so one may still hold the old reference,
// which GetLights filters out.
void Scene::DestroyLight(gen_ref ref) { lights.remove_ref(ref); }

// The last argument is the fallback for a reference with no record. The matching getter of the
// Light handle passes the same value, so a change of fallback belongs in both places; this holds
// for the other getters too.
LightType Scene::GetLightType(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::type, LT_Point); }
// Changes the type alone: radius, cone, split and shadow range stay, so a spot light turned into a
// point light and back has its old cone.
void Scene::SetLightType(gen_ref ref, LightType type) { WriteField(lights.get(ref), &Light_::type, type); }
LightShadowType Scene::GetLightShadowType(gen_ref ref) const {
	return ReadField(lights.get(ref), &Light_::shadow_type, LST_None);
}
void Scene::SetLightShadowType(gen_ref ref, LightShadowType shadow_type) {
	WriteField(lights.get(ref), &Light_::shadow_type, shadow_type);
}
Color Scene::GetLightDiffuseColor(gen_ref ref) const {
	return ReadField(lights.get(ref), &Light_::diffuse, Color::Zero);
}
void Scene::SetLightDiffuseColor(gen_ref ref, const Color &color) {
	WriteField(lights.get(ref), &Light_::diffuse, color);
}
float Scene::GetLightDiffuseIntensity(gen_ref ref) const {
	return ReadField(lights.get(ref), &Light_::diffuse_intensity, 0.f);
}
void Scene::SetLightDiffuseIntensity(gen_ref ref, float intensity) {
	WriteField(lights.get(ref), &Light_::diffuse_intensity, intensity);
}
Color Scene::GetLightSpecularColor(gen_ref ref) const {
	return ReadField(lights.get(ref), &Light_::specular, Color::Zero);
}
void Scene::SetLightSpecularColor(gen_ref ref, const Color &color) {
	WriteField(lights.get(ref), &Light_::specular, color);
}
float Scene::GetLightSpecularIntensity(gen_ref ref) const {
	return ReadField(lights.get(ref), &Light_::specular_intensity, 0.f);
}
void Scene::SetLightSpecularIntensity(gen_ref ref, float intensity) {
	WriteField(lights.get(ref), &Light_::specular_intensity, intensity);
}
float Scene::GetLightRadius(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::radius, 0.f); }
void Scene::SetLightRadius(gen_ref ref, float radius) {
	// The NaN test is needed because std::max(NaN, 0.f) returns its first argument, the NaN. A
	// radius of -3 is stored as 0.
	WriteField(lights.get(ref), &Light_::radius, std::isnan(radius) ? 0.f : std::max(radius, 0.f));
}
float Scene::GetLightInnerAngle(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::inner_angle, 0.f); }
// Fetches the record itself because the limit depends on the outer angle. With an outer angle of
// 0.5, a request for 0.8 stores 0.4999, and a negative one stores 0.0001.
void Scene::SetLightInnerAngle(gen_ref ref, float angle) {
	if (Light_ *light = lights.get(ref))
		light->inner_angle = angle < ClampE ? ClampE : std::min(angle, light->outer_angle - ClampE);
	else
		warn(StaleLight);
}
float Scene::GetLightOuterAngle(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::outer_angle, 0.f); }
void Scene::SetLightOuterAngle(gen_ref ref, float angle) {
	if (Light_ *light = lights.get(ref))
		light->outer_angle = std::max(angle, light->inner_angle + ClampE);
	else
		warn(StaleLight);
}
Vec4 Scene::GetLightPSSMSplit(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::pssm_split, ZeroSplit); }
// The four values are stored as given, with no ordering or range applied.
void Scene::SetLightPSSMSplit(gen_ref ref, const Vec4 &split) {
	WriteField(lights.get(ref), &Light_::pssm_split, split);
}
float Scene::GetLightPriority(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::priority, 0.f); }
void Scene::SetLightPriority(gen_ref ref, float priority) { WriteField(lights.get(ref), &Light_::priority, priority); }
float Scene::GetLightShadowBias(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::shadow_bias, 0.f); }
void Scene::SetLightShadowBias(gen_ref ref, float bias) { WriteField(lights.get(ref), &Light_::shadow_bias, bias); }
float Scene::GetLightShadowNear(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::shadow_near, 0.f); }
// Limited by the far distance stored at this moment: with far 100, a request for 200 stores
// 99.9999. To move the whole range outward, set far first.
void Scene::SetLightShadowNear(gen_ref ref, float shadow_near) {
	if (Light_ *light = lights.get(ref))
		light->shadow_near = ClampShadowNear(shadow_near, light->shadow_far);
	else
		warn(StaleLight);
}
float Scene::GetLightShadowFar(gen_ref ref) const { return ReadField(lights.get(ref), &Light_::shadow_far, 0.f); }
// Near stays put and far is raised when needed: with near 1, a request for 0.5 stores 1.0001. To
// move the whole range inward, set near first.
void Scene::SetLightShadowFar(gen_ref ref, float shadow_far) {
	if (Light_ *light = lights.get(ref))
		light->shadow_far = std::max(shadow_far, light->shadow_near + ClampE);
	else
		warn(StaleLight);
}

// Callers that draw test each node's enabled state themselves.
std::vector<Node> Scene::GetLights() const {
	std::vector<Node> out;
	// A starting capacity that saves early reallocations, not a limit on the number of lights.
	out.reserve(32);
	// Walks only the node slots in use, so the result follows the pool's order and says nothing
	// about priority or distance.
	for (uint32_t i = nodes.first_used(); i != nodes.invalid_index; i = nodes.next_used(i)) {
		const Node_ &node = nodes[i];
		// A node needs both a live light and a live transform. The validity test also drops nodes
		// whose light or transform was destroyed while they still held its reference.
		if (lights.is_valid(node.components[NCI_Light]) && transforms.is_valid(node.components[NCI_Transform]))
			out.emplace_back(cell, RefOfSlot(nodes, i));
	}
	return out;
}

// The members of Light keep no light data of their own. Each one names the Scene method that does
// the work, so limits and stored values are the same whichever way a light is reached.
LightType Light::GetType() const { return ForwardGet(*this, LightWarnings, LT_Point, &Scene::GetLightType); }
void Light::SetType(LightType type) { ForwardSet(*this, LightWarnings, &Scene::SetLightType, type); }
LightShadowType Light::GetShadowType() const {
	return ForwardGet(*this, LightWarnings, LST_None, &Scene::GetLightShadowType);
}
void Light::SetShadowType(LightShadowType shadow_type) {
	ForwardSet(*this, LightWarnings, &Scene::SetLightShadowType, shadow_type);
}
Color Light::GetDiffuseColor() const {
	return ForwardGet(*this, LightWarnings, Color::Zero, &Scene::GetLightDiffuseColor);
}
void Light::SetDiffuseColor(const Color &color) {
	ForwardSet(*this, LightWarnings, &Scene::SetLightDiffuseColor, color);
}
float Light::GetDiffuseIntensity() const {
	return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightDiffuseIntensity);
}
void Light::SetDiffuseIntensity(float intensity) {
	ForwardSet(*this, LightWarnings, &Scene::SetLightDiffuseIntensity, intensity);
}
Color Light::GetSpecularColor() const {
	return ForwardGet(*this, LightWarnings, Color::Zero, &Scene::GetLightSpecularColor);
}
void Light::SetSpecularColor(const Color &color) {
	ForwardSet(*this, LightWarnings, &Scene::SetLightSpecularColor, color);
}
float Light::GetSpecularIntensity() const {
	return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightSpecularIntensity);
}
void Light::SetSpecularIntensity(float intensity) {
	ForwardSet(*this, LightWarnings, &Scene::SetLightSpecularIntensity, intensity);
}
float Light::GetRadius() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightRadius); }
// The NaN and negative handling lives in Scene::SetLightRadius, so the handle passes the radius on
// unchanged.
void Light::SetRadius(float radius) { ForwardSet(*this, LightWarnings, &Scene::SetLightRadius, radius); }
float Light::GetInnerAngle() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightInnerAngle); }
// The result depends on the current outer angle, so the order of this call and SetOuterAngle
// matters when both change.
void Light::SetInnerAngle(float angle) { ForwardSet(*this, LightWarnings, &Scene::SetLightInnerAngle, angle); }
float Light::GetOuterAngle() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightOuterAngle); }
void Light::SetOuterAngle(float angle) { ForwardSet(*this, LightWarnings, &Scene::SetLightOuterAngle, angle); }
Vec4 Light::GetPSSMSplit() const { return ForwardGet(*this, LightWarnings, ZeroSplit, &Scene::GetLightPSSMSplit); }
void Light::SetPSSMSplit(const Vec4 &split) { ForwardSet(*this, LightWarnings, &Scene::SetLightPSSMSplit, split); }
float Light::GetPriority() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightPriority); }
void Light::SetPriority(float priority) { ForwardSet(*this, LightWarnings, &Scene::SetLightPriority, priority); }
float Light::GetShadowBias() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightShadowBias); }
void Light::SetShadowBias(float bias) { ForwardSet(*this, LightWarnings, &Scene::SetLightShadowBias, bias); }
float Light::GetShadowNear() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightShadowNear); }
// The same holds for the shadow range: this value is limited by the far distance already stored.
void Light::SetShadowNear(float shadow_near) {
	ForwardSet(*this, LightWarnings, &Scene::SetLightShadowNear, shadow_near);
}
float Light::GetShadowFar() const { return ForwardGet(*this, LightWarnings, 0.f, &Scene::GetLightShadowFar); }
void Light::SetShadowFar(float shadow_far) { ForwardSet(*this, LightWarnings, &Scene::SetLightShadowFar, shadow_far); }

} // namespace qv
