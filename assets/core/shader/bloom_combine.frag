// The input with the bloom chain's result added, weighted by the intensity that result carries in alpha.
in vec2 v_texcoord0;

uniform sampler2D u_source;
uniform sampler2D u_input;

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec4 bloom = texelFetch(u_source, p, 0);
	vec4 c = texelFetch(u_input, p, 0);
	o_color = vec4(c.rgb + bloom.rgb * bloom.a, c.a);
}
