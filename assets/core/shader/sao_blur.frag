// A 3x3 box over the occlusion in u_input.
in vec2 v_texcoord0;

uniform sampler2D u_input;

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	ivec2 last = textureSize(u_input, 0) - 1;
	float sum = 0.0;
	for (int y = -1; y <= 1; ++y)
		for (int x = -1; x <= 1; ++x)
			sum += texelFetch(u_input, clamp(p + ivec2(x, y), ivec2(0), last), 0).r;
	o_color = vec4(vec3(sum / 9.0), 1.0);
}
