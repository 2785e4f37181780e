// Level 0 of the depth pyramid: (z, z + thickness) of attr0's view depth, over the block of attr0 texels
// that a pyramid texel covers (one when both have the same size). Nothing drawn (z = 0) is far away.
layout(local_size_x = 16, local_size_y = 16) in;

uniform sampler2D u_depth;
uniform vec4 u_zThickness;
layout(rg32f, binding = 1) uniform writeonly image2D u_level;

const float kEmpty = 1e30;

void main() {
	ivec2 p = ivec2(gl_GlobalInvocationID.xy);
	ivec2 size = imageSize(u_level);
	if (p.x >= size.x || p.y >= size.y)
		return;
	ivec2 source = textureSize(u_depth, 0);
	ivec2 first = p * source / size;
	ivec2 last = max(first, (p + 1) * source / size - 1);
	vec2 range = vec2(kEmpty, -kEmpty);
	for (int y = first.y; y <= last.y; ++y)
		for (int x = first.x; x <= last.x; ++x) {
			float z = texelFetch(u_depth, ivec2(x, y), 0).w;
			vec2 texel = z == 0.0 ? vec2(kEmpty) : vec2(z, z + u_zThickness.x);
			range = vec2(min(range.x, texel.x), max(range.y, texel.y));
		}
	imageStore(u_level, p, vec4(range, 0.0, 0.0));
}
