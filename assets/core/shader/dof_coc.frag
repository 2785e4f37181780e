// Depth of field: the circle of confusion clamp(|z - focus point| / focus length, 0, 1) of u_params x and y
// sets the radius of a 12-tap disc of up to 8 pixels averaged with the pixel itself.
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_attr0;
uniform vec4 u_params;

out vec4 o_color;

const float kMaxRadius = 8.0;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec2 size = vec2(textureSize(u_color, 0));
	float z = texelFetch(u_attr0, p, 0).w;
	float coc = clamp(abs(z - u_params.x) / max(u_params.y, 1e-6), 0.0, 1.0);
	vec4 sum = texelFetch(u_color, p, 0);
	for (int i = 0; i < 12; ++i) {
		float angle = float(i) * 0.5235988;
		float radius = kMaxRadius * coc * (i % 2 == 0 ? 1.0 : 0.5);
		vec2 uv = (gl_FragCoord.xy + radius * vec2(cos(angle), sin(angle))) / size;
		sum += texture(u_color, uv);
	}
	o_color = sum / 13.0;
}
