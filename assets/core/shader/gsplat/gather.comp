// Sorted position i to atlas texel (i mod width, i / width): the projected splat of its slot, or a transparent
// texel for an empty or culled slot.
layout(local_size_x = 8, local_size_y = 8) in;
layout(std430, binding = 0) readonly buffer Projected {
	vec4 projected[];
};
layout(std430, binding = 1) readonly buffer Sorted {
	uvec4 sorted[];
};
layout(rgba32f, binding = 2) uniform writeonly image2D u_center;
layout(rgba32f, binding = 3) uniform writeonly image2D u_basis;
layout(rgba32f, binding = 4) uniform writeonly image2D u_color;
uniform vec4 u_counts; // total, capacity, atlas width, atlas height

void main() {
	ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
	if (texel.x >= int(u_counts.z) || texel.y >= int(u_counts.w))
		return;
	uint i = uint(texel.y) * uint(u_counts.z) + uint(texel.x);
	vec4 center = vec4(0.0), basis = vec4(0.0), color = vec4(0.0);
	if (i < uint(u_counts.x)) {
		uvec4 record = sorted[i];
		if (record.x != 0xFFFFFFFFu) {
			uint slot = record.y * 3u;
			center = projected[slot];
			basis = projected[slot + 1u];
			color = projected[slot + 2u];
		}
	}
	imageStore(u_center, texel, center);
	imageStore(u_basis, texel, basis);
	imageStore(u_color, texel, color);
}
