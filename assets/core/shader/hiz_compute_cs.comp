// One more level of the depth pyramid: the smallest x and the largest y of the 2x2 block below; the last
// column and row of an odd side take the extra texel too.
layout(local_size_x = 16, local_size_y = 16) in;

layout(rg32f, binding = 0) uniform readonly image2D u_source;
layout(rg32f, binding = 1) uniform writeonly image2D u_level;

void main() {
	ivec2 p = ivec2(gl_GlobalInvocationID.xy);
	ivec2 size = imageSize(u_level);
	if (p.x >= size.x || p.y >= size.y)
		return;
	ivec2 source = imageSize(u_source);
	ivec2 first = p * 2;
	ivec2 end = min(first + 2, source);
	if (p.x == size.x - 1)
		end.x = source.x;
	if (p.y == size.y - 1)
		end.y = source.y;
	vec2 range = imageLoad(u_source, first).xy;
	for (int y = first.y; y < end.y; ++y)
		for (int x = first.x; x < end.x; ++x) {
			vec2 texel = imageLoad(u_source, ivec2(x, y)).xy;
			range = vec2(min(range.x, texel.x), max(range.y, texel.y));
		}
	imageStore(u_level, p, vec4(range, 0.0, 0.0));
}
