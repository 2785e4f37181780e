// One step up the bloom chain: a 3x3 tent over u_source_rect (x, y, width, height from the top-left corner) of
// the source, into the view's larger rect; alpha carries the intensity u_params.z to the combine.
in vec2 v_texcoord0;

uniform sampler2D u_source;
uniform vec4 u_source_rect;
uniform vec4 u_params;
uniform vec4 u_viewRect;

out vec4 o_color;

void main() {
	vec2 size = vec2(textureSize(u_source, 0));
	// Rects count rows from the top; GL counts them from the bottom.
	vec2 from_top = vec2(gl_FragCoord.x, size.y - gl_FragCoord.y);
	vec2 f = (from_top - u_viewRect.xy) / u_viewRect.zw;
	vec2 s = u_source_rect.xy + f * u_source_rect.zw;
	vec2 position = vec2(s.x, size.y - s.y);
	vec2 low = vec2(u_source_rect.x, size.y - u_source_rect.y - u_source_rect.w) + 0.5;
	vec2 high = vec2(u_source_rect.x + u_source_rect.z, size.y - u_source_rect.y) - 0.5;

	vec3 sum = vec3(0.0);
	for (int y = -1; y <= 1; ++y)
		for (int x = -1; x <= 1; ++x) {
			float w = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0) / 16.0;
			sum += w * texture(u_source, clamp(position + vec2(x, y), low, high) / size).rgb;
		}
	o_color = vec4(sum, u_params.z);
}
