// One step down the bloom chain: the 13-tap filter over u_source_rect (x, y, width, height from the top-left
// corner) of the source, into the view's half-size rect. Taps stay inside the source rect: the rest of the
// target holds earlier steps.
in vec2 v_texcoord0;

uniform sampler2D u_source;
uniform vec4 u_source_rect;
uniform vec4 u_viewRect;

out vec4 o_color;

vec2 size;
vec2 low, high;

vec3 tap(vec2 position, vec2 offset) { return texture(u_source, clamp(position + offset, low, high) / size).rgb; }

void main() {
	size = vec2(textureSize(u_source, 0));
	// Rects count rows from the top; GL counts them from the bottom.
	vec2 from_top = vec2(gl_FragCoord.x, size.y - gl_FragCoord.y);
	vec2 f = (from_top - u_viewRect.xy) / u_viewRect.zw;
	vec2 s = u_source_rect.xy + f * u_source_rect.zw;
	vec2 position = vec2(s.x, size.y - s.y);
	low = vec2(u_source_rect.x, size.y - u_source_rect.y - u_source_rect.w) + 0.5;
	high = vec2(u_source_rect.x + u_source_rect.z, size.y - u_source_rect.y) - 0.5;

	vec3 a = tap(position, vec2(-2.0, 2.0)), b = tap(position, vec2(0.0, 2.0)), c = tap(position, vec2(2.0, 2.0));
	vec3 d = tap(position, vec2(-2.0, 0.0)), e = tap(position, vec2(0.0, 0.0)), g = tap(position, vec2(2.0, 0.0));
	vec3 h = tap(position, vec2(-2.0, -2.0)), i = tap(position, vec2(0.0, -2.0)), j = tap(position, vec2(2.0, -2.0));
	vec3 k = tap(position, vec2(-1.0, 1.0)), l = tap(position, vec2(1.0, 1.0));
	vec3 m = tap(position, vec2(-1.0, -1.0)), n = tap(position, vec2(1.0, -1.0));
	vec3 sum = e * 0.125 + (a + c + h + j) * 0.03125 + (b + d + g + i) * 0.0625 + (k + l + m + n) * 0.125;
	o_color = vec4(sum, 0.0);
}
