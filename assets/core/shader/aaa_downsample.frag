// Half-size copies: the colour averaged over each 2x2 block, attr0 and depth of the block's first texel (a
// normal or a depth is not averaged across an edge).
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_attr0;
uniform sampler2D u_depth;

layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_attr0;
layout(location = 2) out vec4 o_depth;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy) * 2;
	ivec2 last = textureSize(u_color, 0) - 1;
	vec4 sum = vec4(0.0);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 2; ++x)
			sum += texelFetch(u_color, min(p + ivec2(x, y), last), 0);
	o_color = sum * 0.25;
	o_attr0 = texelFetch(u_attr0, min(p, textureSize(u_attr0, 0) - 1), 0);
	o_depth = vec4(texelFetch(u_depth, min(p, textureSize(u_depth, 0) - 1), 0).r, 0.0, 0.0, 1.0);
}
