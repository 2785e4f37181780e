// Scalable ambient occlusion: u_params[0].w taps on a spiral within a view-space radius u_params[0].x around
// the pixel, each occluding by how far it rises above the pixel's tangent plane (bias u_params[0].z).
// u_projection_infos = (1 / m00, 1 / m11, m22, m23) turns screen positions and depths back into view space.
// Where nothing was drawn nothing is occluded.
in vec2 v_texcoord0;

uniform sampler2D u_attr0;
uniform sampler2D u_attr1;
uniform sampler2D u_noise;
uniform vec4 u_params[2];
uniform vec4 u_projection_infos;

out vec4 o_color;

vec2 size;

vec3 view_position(vec2 pixel, float z) {
	vec2 ndc = pixel / size * 2.0 - 1.0;
	return vec3(ndc * u_projection_infos.xy * z, z);
}

void main() {
	size = vec2(textureSize(u_attr0, 0));
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec4 attr = texelFetch(u_attr0, p, 0);
	if (attr.w <= 0.0) {
		o_color = vec4(1.0);
		return;
	}
	vec3 position = view_position(gl_FragCoord.xy, attr.w);
	vec3 normal = attr.xyz;
	float radius = u_params[0].x;
	float bias = u_params[0].z;
	int count = clamp(int(u_params[0].w), 1, 64);
	// Pixels per view unit at depth 1: half the view height times m11.
	float m11 = 1.0 / u_projection_infos.y;
	float pixels = u_params[0].y * 4.0 * m11 * m11 * 0.5;
	float screen_radius = radius * pixels / attr.w;
	float angle = texelFetch(u_noise, p % textureSize(u_noise, 0), 0).r * 6.2831853;
	float sum = 0.0;
	for (int i = 0; i < count; ++i) {
		float t = (float(i) + 0.5) / float(count);
		float a = angle + t * 7.0 * 6.2831853;
		vec2 pixel = gl_FragCoord.xy + vec2(cos(a), sin(a)) * t * screen_radius;
		ivec2 q = ivec2(pixel);
		if (any(lessThan(q, ivec2(0))) || any(greaterThanEqual(q, ivec2(size))))
			continue;
		float qz = texelFetch(u_attr0, q, 0).w;
		if (qz <= 0.0)
			continue;
		vec3 v = view_position(vec2(q) + 0.5, qz) - position;
		float vv = dot(v, v);
		float vn = dot(v, normal);
		float f = max(radius * radius - vv, 0.0) / (radius * radius);
		sum += f * max((vn - bias) / sqrt(vv + 1e-4), 0.0);
	}
	o_color = vec4(vec3(max(0.0, 1.0 - 4.0 * sum / float(count))), 1.0);
}
