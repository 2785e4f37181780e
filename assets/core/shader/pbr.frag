// The engine's metallic-roughness material, fragment stage: GGX distribution, Smith-Schlick visibility,
// Schlick Fresnel and Lambert diffuse under the forward pipeline's eight light slots, in linear colour.
// FORWARD_PIPELINE_AAA_PREPASS writes the AAA attribute targets instead: attr0 = (view-space normal, view
// depth), attr1 = (velocity in texture coordinates, roughness, metalness). FORWARD_PIPELINE_AAA takes the
// ambient and environment light from the screen-space results at this pixel.
// Slot 0 is a linear light shining along its direction; slots 1 to 7 are point lights with an inverse range
// in "uLightPos".w (0: unbounded) and, for spots, the cosines of the inner cone in "uLightDir".w and of the
// outer cone in "uLightDiffuse".w. A slot that is all zero adds nothing.
#if defined(DEPTH_ONLY)
#if defined(USE_ALPHA_CUT) && defined(USE_BASE_COLOR_OPACITY_MAP)
#define HAS_TEXCOORD0 1
#endif
#else
#define SHADE 1
#if defined(USE_BASE_COLOR_OPACITY_MAP) || defined(USE_OCCLUSION_ROUGHNESS_METALNESS_MAP) || \
    defined(USE_NORMAL_MAP) || defined(USE_SELF_MAP)
#define HAS_TEXCOORD0 1
#endif
#if defined(USE_NORMAL_MAP)
#define HAS_TANGENT 1
#endif
#if defined(FORWARD_PIPELINE_AAA_PREPASS)
#define ATTRIBUTES 1
#elif defined(FORWARD_PIPELINE_AAA)
#define SCREEN_SPACE_LIGHT 1
#endif
#endif

#if defined(HAS_TEXCOORD0)
in vec2 v_texcoord0;
#endif

#if defined(SHADE) || defined(USE_ALPHA_CUT)
#if defined(USE_BASE_COLOR_OPACITY_MAP)
uniform sampler2D uBaseOpacityMap;
#else
uniform vec4 uBaseOpacityColor;
#endif

// Fragments less opaque than this are cut.
const float kAlphaCut = 0.5;

vec4 base_opacity() {
#if defined(USE_BASE_COLOR_OPACITY_MAP)
	return texture(uBaseOpacityMap, v_texcoord0);
#else
	return uBaseOpacityColor;
#endif
}
#endif

#if defined(SHADE)

in vec3 v_position;
in vec3 v_normal;
#if defined(HAS_TANGENT)
in vec3 v_tangent;
#endif

#if defined(ATTRIBUTES)
in vec4 v_clip;
in vec4 v_previous_clip;
layout(location = 0) out vec4 o_attr0;
layout(location = 1) out vec4 o_attr1;
#else
out vec4 o_color;
#endif

#if defined(SCREEN_SPACE_LIGHT)
uniform sampler2D uSSIrradianceMap;
uniform sampler2D uSSRadianceMap;
uniform vec4 uResolution;
#endif

#if defined(USE_OCCLUSION_ROUGHNESS_METALNESS_MAP)
uniform sampler2D uOcclusionRoughnessMetalnessMap;
#else
uniform vec4 uOcclusionRoughnessMetalnessColor;
#endif
#if defined(USE_NORMAL_MAP)
uniform sampler2D uNormalMap;
#endif
#if defined(USE_SELF_MAP)
uniform sampler2D uSelfMap;
#else
uniform vec4 uSelfColor;
#endif

uniform mat4 u_view;
uniform mat4 u_invView;

uniform vec4 uAmbientColor;
uniform vec4 uFogColor;
uniform vec4 uFogState; // near, 1 / (far - near) or 0 for no fog
uniform vec4 uLightPos[8];
uniform vec4 uLightDir[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];

#if defined(SLOT0_SHADOWS) || defined(SLOT1_SHADOWS)
uniform vec4 uShadowState; // 1 / N twice, then the depth biases of slots 0 and 1
#endif
#if defined(SLOT0_SHADOWS)
uniform sampler2DShadow uLinearShadowMap; // four N x N slices in a 2N x 2N atlas
uniform mat4 uLinearShadowMatrix[4];
uniform vec4 uLinearShadowSlice; // far view depth of each slice
#endif
#if defined(SLOT1_SHADOWS)
uniform sampler2DShadow uSpotShadowMap;
uniform mat4 uSpotShadowMatrix;
#endif

const float kPi = 3.14159265359;

vec3 safe_normalize(vec3 v) {
	float length2 = dot(v, v);
	return length2 > 1e-16 ? v * inversesqrt(length2) : vec3(0.0);
}

#if defined(SLOT0_SHADOWS) || defined(SLOT1_SHADOWS)
// Four compare taps half a texel around p, kept inside [lo, hi]: 1 lit, 0 in shadow.
float shadow_taps(sampler2DShadow map, vec3 p, float texel, vec2 lo, vec2 hi, float bias) {
	float lit = 0.0;
	for (int i = 0; i < 4; ++i) {
		vec2 offset = vec2((i & 1) == 0 ? -0.5 : 0.5, (i & 2) == 0 ? -0.5 : 0.5) * texel;
		lit += texture(map, vec3(clamp(p.xy + offset, lo, hi), p.z - bias));
	}
	return lit * 0.25;
}
#endif

#if defined(SLOT0_SHADOWS)
float linear_shadow(vec3 position, float view_depth) {
	int slice = view_depth < uLinearShadowSlice.x   ? 0
	            : view_depth < uLinearShadowSlice.y ? 1
	            : view_depth < uLinearShadowSlice.z ? 2
	            : view_depth < uLinearShadowSlice.w ? 3
	                                                : 4;
	if (slice == 4)
		return 1.0;
	vec4 p = uLinearShadowMatrix[slice] * vec4(position, 1.0);
	// The slice's quadrant of the atlas; outside it the slice says nothing.
	vec2 lo = vec2((slice & 1) != 0 ? 0.5 : 0.0, (slice & 2) != 0 ? 0.5 : 0.0), hi = lo + 0.5;
	if (any(lessThan(p.xy, lo)) || any(greaterThan(p.xy, hi)) || p.z > 1.0)
		return 1.0;
	float texel = uShadowState.x * 0.5; // the atlas is 2N texels wide
	return shadow_taps(uLinearShadowMap, p.xyz, texel, lo + texel, hi - texel, uShadowState.z);
}
#endif

#if defined(SLOT1_SHADOWS)
float spot_shadow(vec3 position) {
	vec4 p = uSpotShadowMatrix * vec4(position, 1.0);
	if (p.w <= 0.0)
		return 1.0;
	p.xyz /= p.w;
	if (any(lessThan(p.xy, vec2(0.0))) || any(greaterThan(p.xy, vec2(1.0))) || p.z > 1.0)
		return 1.0;
	float texel = uShadowState.x;
	return shadow_taps(uSpotShadowMap, p.xyz, texel, vec2(texel), vec2(1.0 - texel), uShadowState.w);
}
#endif

struct Surface {
	vec3 base;
	float roughness;
	float metalness;
	vec3 normal;
	vec3 to_eye;
};

// Light arriving along l (towards the light) with diffuse and specular colours, reflected to the eye.
vec3 reflected(Surface s, vec3 l, vec3 diffuse, vec3 specular) {
	float n_l = dot(s.normal, l);
	if (n_l <= 0.0)
		return vec3(0.0);
	vec3 h = safe_normalize(l + s.to_eye);
	float n_v = max(dot(s.normal, s.to_eye), 1e-4);
	float n_h = max(dot(s.normal, h), 0.0);
	float v_h = max(dot(s.to_eye, h), 0.0);

	float alpha = s.roughness * s.roughness;
	float alpha2 = alpha * alpha;
	float d = n_h * n_h * (alpha2 - 1.0) + 1.0;
	float distribution = alpha2 / (kPi * d * d);
	float k = alpha * 0.5;
	float visibility = 1.0 / (4.0 * (n_l * (1.0 - k) + k) * (n_v * (1.0 - k) + k));
	vec3 f0 = mix(vec3(0.04), s.base, s.metalness);
	vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - v_h, 5.0);

	// Light colours are in units where a white light facing a white Lambert surface gives white.
	vec3 lambert = (1.0 - fresnel) * (1.0 - s.metalness) * s.base * diffuse;
	vec3 glossy = kPi * distribution * visibility * fresnel * specular;
	return (lambert + glossy) * n_l;
}

#if defined(SCREEN_SPACE_LIGHT)
// The split-sum environment BRDF fitted analytically (scale and bias of f0 over roughness and n.v), so that no
// lookup texture is needed.
vec3 environment_brdf(vec3 f0, float roughness, float n_v) {
	const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
	const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
	vec4 r = roughness * c0 + c1;
	float a004 = min(r.x * r.x, exp2(-9.28 * n_v)) * r.x + r.y;
	vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
	return f0 * ab.x + ab.y;
}
#endif

#if defined(ATTRIBUTES)
// Where the point was on screen last frame, in texture coordinates: none where either position is not in
// front of the camera (no previous frame yet gives an all-zero matrix).
vec2 velocity() {
	if (v_clip.w <= 0.0 || v_previous_clip.w <= 0.0)
		return vec2(0.0);
	return (v_clip.xy / v_clip.w - v_previous_clip.xy / v_previous_clip.w) * 0.5;
}
#endif

vec3 surface_normal() {
	vec3 n = safe_normalize(v_normal);
#if defined(USE_NORMAL_MAP)
	vec3 t = safe_normalize(v_tangent - n * dot(n, v_tangent));
	vec3 b = cross(t, n);
	vec3 m = texture(uNormalMap, v_texcoord0).xyz * 2.0 - 1.0;
	n = safe_normalize(t * m.x + b * m.y + n * m.z);
#endif
	return n;
}

void main() {
	vec4 base = base_opacity();
#if defined(USE_ALPHA_CUT)
	if (base.a < kAlphaCut)
		discard;
#endif
#if defined(USE_OCCLUSION_ROUGHNESS_METALNESS_MAP)
	vec3 orm = texture(uOcclusionRoughnessMetalnessMap, v_texcoord0).xyz;
#else
	vec3 orm = uOcclusionRoughnessMetalnessColor.xyz;
#endif
#if defined(USE_SELF_MAP)
	vec3 self_color = texture(uSelfMap, v_texcoord0).rgb;
#else
	vec3 self_color = uSelfColor.rgb;
#endif

#if defined(ATTRIBUTES)
	vec3 n = surface_normal();
	o_attr0 = vec4(safe_normalize(mat3(u_view) * n), (u_view * vec4(v_position, 1.0)).z);
	o_attr1 = vec4(velocity(), clamp(orm.y, 0.045, 1.0), clamp(orm.z, 0.0, 1.0));
#else
	Surface s;
	s.base = base.rgb;
	s.roughness = clamp(orm.y, 0.045, 1.0); // a perfect mirror has no finite highlight
	s.metalness = clamp(orm.z, 0.0, 1.0);
	s.normal = surface_normal();
	s.to_eye = safe_normalize(u_invView[3].xyz - v_position);
	float view_depth = (u_view * vec4(v_position, 1.0)).z;

#if defined(SCREEN_SPACE_LIGHT)
	vec2 screen = gl_FragCoord.xy / uResolution.xy;
	vec3 f0 = mix(vec3(0.04), s.base, s.metalness);
	float n_v = max(dot(s.normal, s.to_eye), 1e-4);
	vec3 color = (texture(uSSIrradianceMap, screen).rgb * s.base * (1.0 - s.metalness) +
	              texture(uSSRadianceMap, screen).rgb * environment_brdf(f0, s.roughness, n_v)) * orm.x + self_color;
#else
	// The ambient light is reflected by the surface's own colour, as the screen-space irradiance is above.
	vec3 color = uAmbientColor.rgb * s.base * orm.x + self_color;
#endif
	for (int i = 0; i < 8; ++i) {
		vec3 l;
		float k = 1.0;
		if (i == 0) {
			l = -safe_normalize(uLightDir[0].xyz);
#if defined(SLOT0_SHADOWS)
			k = linear_shadow(v_position, view_depth);
#endif
		} else {
			vec3 to_light = uLightPos[i].xyz - v_position;
			float distance = length(to_light);
			l = safe_normalize(to_light);
			if (uLightPos[i].w > 0.0) {
				float falloff = max(1.0 - distance * uLightPos[i].w, 0.0);
				k = falloff * falloff;
			}
			if (uLightDir[i].w != 0.0) {
				// smoothstep(cos outer, cos inner, cos angle), also for an inner cone no narrower than the outer
				float cos_outer = uLightDiffuse[i].w, cos_inner = uLightDir[i].w;
				float t = clamp((dot(-l, safe_normalize(uLightDir[i].xyz)) - cos_outer) /
				                    max(cos_inner - cos_outer, 1e-4), 0.0, 1.0);
				k *= t * t * (3.0 - 2.0 * t);
			}
#if defined(SLOT1_SHADOWS)
			if (i == 1)
				k *= spot_shadow(v_position);
#endif
		}
		if (k > 0.0)
			color += k * reflected(s, l, uLightDiffuse[i].rgb, uLightSpecular[i].rgb);
	}

	float fog = clamp((view_depth - uFogState.x) * uFogState.y, 0.0, 1.0);
	o_color = vec4(mix(color, uFogColor.rgb, fog), base.a);
#endif
}

#else // depth only: the depth test writes, alpha cut fragments are dropped

void main() {
#if defined(USE_ALPHA_CUT)
	if (base_opacity().a < kAlphaCut)
		discard;
#endif
}

#endif
