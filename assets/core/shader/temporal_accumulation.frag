// The current value blended over its history, read where the pixel was in the previous frame:
// mix(previous, current, "uAAAParams"[0].z). A history off-screen or not finite gives the current value.
in vec2 v_texcoord0;

uniform sampler2D u_previous;
uniform sampler2D u_current;
uniform sampler2D u_attr1;
uniform vec4 uAAAParams[3];

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec4 current = texelFetch(u_current, p, 0);
	vec2 uv = gl_FragCoord.xy / vec2(textureSize(u_current, 0)) - texelFetch(u_attr1, p, 0).xy;
	vec4 previous = texture(u_previous, uv);
	bool usable = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))) &&
	              !any(isnan(previous)) && !any(isinf(previous));
	o_color = usable ? mix(previous, current, uAAAParams[0].z) : current;
}
