// Motion blur: eight taps along the pixel's velocity scaled by "uAAAParams"[0].w, centred on the pixel and
// offset by the noise so that the steps do not band.
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_attr0;
uniform sampler2D u_attr1;
uniform sampler2D u_noise;
uniform vec4 uAAAParams[3];

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec2 size = vec2(textureSize(u_color, 0));
	vec2 uv = gl_FragCoord.xy / size;
	vec2 velocity = texelFetch(u_attr1, p, 0).xy * uAAAParams[0].w;
	if (dot(velocity * size, velocity * size) < 0.25) {
		o_color = texelFetch(u_color, p, 0);
		return;
	}
	float offset = texelFetch(u_noise, p % textureSize(u_noise, 0), 0).r;
	vec4 sum = vec4(0.0);
	for (int i = 0; i < 8; ++i)
		sum += texture(u_color, uv + velocity * ((float(i) + offset) / 8.0 - 0.5));
	o_color = sum / 8.0;
}
