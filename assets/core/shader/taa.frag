// Temporal anti-aliasing: the history where the pixel was in the previous frame, clamped to the range of the
// current 3x3 neighbourhood (no ghosts of what moved away), blended with weight "uAAAParams"[0].z of the
// current frame. A history off-screen or not finite gives the current colour.
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_prv_color;
uniform sampler2D u_attr0;
uniform sampler2D u_attr1;
uniform vec4 uAAAParams[3];

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	ivec2 last = textureSize(u_color, 0) - 1;
	vec4 current = texelFetch(u_color, p, 0);
	vec4 low = current, high = current;
	for (int y = -1; y <= 1; ++y)
		for (int x = -1; x <= 1; ++x) {
			vec4 c = texelFetch(u_color, clamp(p + ivec2(x, y), ivec2(0), last), 0);
			low = min(low, c);
			high = max(high, c);
		}
	vec2 uv = gl_FragCoord.xy / vec2(last + 1) - texelFetch(u_attr1, p, 0).xy;
	vec4 history = texture(u_prv_color, uv);
	bool usable = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))) &&
	              !any(isnan(history)) && !any(isinf(history));
	o_color = usable ? mix(clamp(history, low, high), current, uAAAParams[0].z) : current;
}
