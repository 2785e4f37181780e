// One splat of one instance to its slot: the screen ellipse of its projected covariance, its view-dependent
// colour and opacity, and its sort record. Keys fall as the view depth grows, so an ascending sort puts far
// splats first and the draw composites back to front; culled splats take the empty key.
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Base {
	vec4 base[]; // position, opacity; scale, 0; rotation w, x, y, z; DC r, g, b, 0
};
layout(std430, binding = 1) writeonly buffer Projected {
	vec4 projected[]; // centre (NDC x, y, z, alpha); axes (NDC); colour (rgb, alpha)
};
layout(std430, binding = 2) writeonly buffer Keys {
	uvec4 keys[];
};
layout(std430, binding = 3) readonly buffer Harmonics {
	vec4 harmonics[]; // per splat and coefficient, band by band: r, g, b, 0
};
uniform vec4 u_counts; // splats, first slot, capacity, SH coefficients per splat of the model
uniform vec4 u_eye;
uniform vec4 u_view0;
uniform vec4 u_view1;
uniform vec4 u_view2;
uniform vec4 u_proj0;
uniform vec4 u_proj1;
uniform vec4 u_proj2;
uniform vec4 u_proj3;
uniform vec4 u_screen;
uniform vec4 u_depth_range;
uniform vec4 u_world0;
uniform vec4 u_world1;
uniform vec4 u_world2;
uniform vec4 u_sh0;
uniform vec4 u_sh1;
uniform vec4 u_sh2;
uniform vec4 u_params;   // SH degree, SH coefficients used, antialiased, largest axis in pixels
uniform vec4 u_instance; // opacity

const float kSigmas = 3.0; // a quad axis spans this many standard deviations (see splat.frag)
const float kDilation = 0.3; // pixels squared, so that no splat is thinner than about a pixel

vec3 Harmonic(uint at) { return harmonics[at].rgb; }

vec3 ShadeView(vec3 d, uint first, uint degree) {
	float x = d.x, y = d.y, z = d.z;
	vec3 c = -0.4886025 * y * Harmonic(first) + 0.4886025 * z * Harmonic(first + 1u) -
	         0.4886025 * x * Harmonic(first + 2u);
	if (degree < 2u)
		return c;
	float xx = x * x, yy = y * y, zz = z * z;
	c += 1.0925484 * x * y * Harmonic(first + 3u) - 1.0925484 * y * z * Harmonic(first + 4u) +
	     0.3153916 * (2.0 * zz - xx - yy) * Harmonic(first + 5u) - 1.0925484 * x * z * Harmonic(first + 6u) +
	     0.5462742 * (xx - yy) * Harmonic(first + 7u);
	if (degree < 3u)
		return c;
	c += -0.5900436 * y * (3.0 * xx - yy) * Harmonic(first + 8u) + 2.8906114 * x * y * z * Harmonic(first + 9u) -
	     0.4570458 * y * (4.0 * zz - xx - yy) * Harmonic(first + 10u) +
	     0.3731763 * z * (2.0 * zz - 3.0 * xx - 3.0 * yy) * Harmonic(first + 11u) -
	     0.4570458 * x * (4.0 * zz - xx - yy) * Harmonic(first + 12u) +
	     1.4453057 * z * (xx - yy) * Harmonic(first + 13u) - 0.5900436 * x * (xx - 3.0 * yy) * Harmonic(first + 14u);
	return c;
}

// Rows given, as GLSL builds matrices from columns.
mat3 FromRows(vec4 r0, vec4 r1, vec4 r2) { return transpose(mat3(r0.xyz, r1.xyz, r2.xyz)); }

void Cull(uint slot) {
	projected[slot * 3u] = vec4(0.0);
	projected[slot * 3u + 1u] = vec4(0.0);
	projected[slot * 3u + 2u] = vec4(0.0);
	keys[slot] = uvec4(0xFFFFFFFFu, slot, 0u, 0u);
}

void main() {
	uint i = gl_GlobalInvocationID.x;
	if (i >= uint(u_counts.x))
		return;
	uint slot = uint(u_counts.y) + i;
	vec4 b0 = base[i * 4u], b1 = base[i * 4u + 1u], b2 = base[i * 4u + 2u], b3 = base[i * 4u + 3u];

	vec4 local = vec4(b0.xyz, 1.0);
	vec3 world = vec3(dot(u_world0, local), dot(u_world1, local), dot(u_world2, local));
	vec4 view = vec4(dot(u_view0, vec4(world, 1.0)), dot(u_view1, vec4(world, 1.0)), dot(u_view2, vec4(world, 1.0)),
	                 1.0);
	vec4 clip = vec4(dot(u_proj0, view), dot(u_proj1, view), dot(u_proj2, view), dot(u_proj3, view));
	if (!(clip.w > 1e-6)) {
		Cull(slot);
		return;
	}
	vec3 ndc = clip.xyz / clip.w;
	if (!(ndc.z >= u_depth_range.x && ndc.z <= 1.0)) {
		Cull(slot);
		return;
	}

	// Model covariance R S (R S)^T, carried to view space.
	float len = length(b2);
	vec4 q = len > 0.0 ? b2 / len : vec4(1.0, 0.0, 0.0, 0.0);
	float w = q.x, x = q.y, y = q.z, z = q.w;
	mat3 rotation = mat3(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y),
	                     2.0 * (x * y - w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x),
	                     2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y));
	mat3 shape = FromRows(u_view0, u_view1, u_view2) * FromRows(u_world0, u_world1, u_world2) * rotation *
	             mat3(b1.x, 0.0, 0.0, 0.0, b1.y, 0.0, 0.0, 0.0, b1.z);

	// The Jacobian of view position to pixels, its screen position held near the viewport so that splats
	// far off to the side do not blow up.
	vec2 half_screen = 0.5 * u_screen.xy;
	vec2 held = clamp(ndc.xy, vec2(-1.3), vec2(1.3));
	vec3 jx = half_screen.x * (u_proj0.xyz - held.x * u_proj3.xyz) / clip.w;
	vec3 jy = half_screen.y * (u_proj1.xyz - held.y * u_proj3.xyz) / clip.w;
	vec3 ux = jx * shape, uy = jy * shape;
	float a = dot(ux, ux), b = dot(ux, uy), c = dot(uy, uy);
	float det_before = a * c - b * b;
	a += kDilation;
	c += kDilation;
	float det = a * c - b * b;
	float compensation = u_params.z > 0.5 ? sqrt(max(det_before / det, 0.0)) : 1.0;

	float alpha = clamp(b0.w * u_instance.x * compensation, 0.0, 1.0);
	if (!(alpha >= 1.0 / 255.0)) {
		Cull(slot);
		return;
	}

	float mid = 0.5 * (a + c);
	float radius = sqrt(max(0.25 * (a - c) * (a - c) + b * b, 0.0));
	float major = mid + radius, minor = max(mid - radius, 0.0);
	vec2 along = abs(b) > 1e-12 ? normalize(vec2(b, major - a)) : (a >= c ? vec2(1.0, 0.0) : vec2(0.0, 1.0));
	vec2 to_ndc = 1.0 / half_screen;
	vec2 axis0 = along * min(kSigmas * sqrt(major), u_params.w) * to_ndc;
	vec2 axis1 = vec2(-along.y, along.x) * min(kSigmas * sqrt(minor), u_params.w) * to_ndc;
	vec2 reach = abs(axis0) + abs(axis1);
	if (any(greaterThan(abs(ndc.xy), 1.0 + reach))) {
		Cull(slot);
		return;
	}

	vec3 color = 0.2820948 * b3.rgb;
	uint degree = uint(u_params.x);
	if (degree > 0u) {
		vec3 d = normalize(world - u_eye.xyz);
		vec3 model_d = vec3(dot(d, u_sh0.xyz), dot(d, u_sh1.xyz), dot(d, u_sh2.xyz));
		color += ShadeView(model_d, i * uint(u_counts.w), degree);
	}
	color = max(color + 0.5, vec3(0.0));

	projected[slot * 3u] = vec4(ndc, alpha);
	projected[slot * 3u + 1u] = vec4(axis0, axis1);
	projected[slot * 3u + 2u] = vec4(color, alpha);
	keys[slot] = uvec4(0xFFFFFFFEu - (floatBitsToUint(clip.w) | 0x80000000u), slot, 0u, 0u);
}
