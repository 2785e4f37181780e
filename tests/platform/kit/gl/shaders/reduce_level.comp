// A level of a depth pyramid from the one above: the largest x and the smallest y of each 2x2 block.
layout(local_size_x = 8, local_size_y = 8) in;
layout(rg32f, binding = 0) uniform readonly image2D u_source;
layout(rg32f, binding = 1) uniform writeonly image2D u_target;

void main() {
	ivec2 t = ivec2(gl_GlobalInvocationID.xy);
	if (any(greaterThanEqual(t, imageSize(u_target))))
		return;
	vec2 a = imageLoad(u_source, 2 * t).xy, b = imageLoad(u_source, 2 * t + ivec2(1, 0)).xy;
	vec2 c = imageLoad(u_source, 2 * t + ivec2(0, 1)).xy, d = imageLoad(u_source, 2 * t + ivec2(1, 1)).xy;
	imageStore(u_target, t, vec4(max(max(a.x, b.x), max(c.x, d.x)), min(min(a.y, b.y), min(c.y, d.y)), 0.0, 0.0));
}
