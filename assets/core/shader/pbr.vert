// The engine's metallic-roughness material, vertex stage. One source for every variant and pipeline
// configuration: FORWARD_PIPELINE shades (with SLOT0_SHADOWS and SLOT1_SHADOWS), FORWARD_PIPELINE_AAA_PREPASS
// writes the AAA attribute targets instead, DEPTH_ONLY writes depth for the shadow maps; USE_* are the
// program's features. The block choosing the varyings is the fragment stage's.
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
#endif
#endif

in vec3 a_position;

#if defined(USE_SKINNING)
// Bone indices and weights come as normalised bytes; the kit sets one matrix per bone of the list.
in vec4 a_indices;
in vec4 a_weight;
uniform mat4 u_model[32];
#else
uniform mat4 u_model[1];
#endif
uniform mat4 u_viewProj;

#if defined(ATTRIBUTES)
// Clip positions without the jitter, now and with last frame's matrices, for the velocity.
#if defined(USE_SKINNING)
uniform mat4 uPreviousModel[32];
#else
uniform mat4 uPreviousModel[1];
#endif
uniform mat4 uViewProjUnjittered;
uniform mat4 uPreviousViewProjection;
out vec4 v_clip;
out vec4 v_previous_clip;
#endif

#if defined(SHADE)
// Normals and tangents come as biased bytes (n * 0.5 + 0.5).
in vec3 a_normal;
out vec3 v_position; // world space
out vec3 v_normal;
#endif
#if defined(HAS_TANGENT)
in vec3 a_tangent;
out vec3 v_tangent;
#endif
#if defined(HAS_TEXCOORD0)
in vec2 a_texcoord0;
out vec2 v_texcoord0;
#endif

mat4 world_matrix() {
#if defined(USE_SKINNING)
	ivec4 bone = ivec4(a_indices * 255.0 + 0.5);
	return u_model[bone.x] * a_weight.x + u_model[bone.y] * a_weight.y + u_model[bone.z] * a_weight.z +
	       u_model[bone.w] * a_weight.w;
#else
	return u_model[0];
#endif
}

#if defined(ATTRIBUTES)
mat4 previous_world_matrix() {
#if defined(USE_SKINNING)
	ivec4 bone = ivec4(a_indices * 255.0 + 0.5);
	return uPreviousModel[bone.x] * a_weight.x + uPreviousModel[bone.y] * a_weight.y +
	       uPreviousModel[bone.z] * a_weight.z + uPreviousModel[bone.w] * a_weight.w;
#else
	return uPreviousModel[0];
#endif
}
#endif

void main() {
	mat4 world = world_matrix();
	vec4 position = world * vec4(a_position, 1.0);
	gl_Position = u_viewProj * position;
#if defined(SHADE)
	v_position = position.xyz;
	v_normal = mat3(world) * (a_normal * 2.0 - 1.0);
#endif
#if defined(HAS_TANGENT)
	v_tangent = mat3(world) * (a_tangent * 2.0 - 1.0);
#endif
#if defined(ATTRIBUTES)
	v_clip = uViewProjUnjittered * position;
	v_previous_clip = uPreviousViewProjection * (previous_world_matrix() * vec4(a_position, 1.0));
#endif
#if defined(HAS_TEXCOORD0)
	v_texcoord0 = a_texcoord0;
#endif
}
