in vec2 v_texcoord0;
out vec4 o_color;

uniform sampler2D s_tex;
layout(binding = 3) uniform sampler2DShadow s_shadow;
uniform vec4 u_tint; /* shared with the vertex stage */

struct Light {
	vec4 colour;
};

vec4 shade(vec4 c) { return c * u_tint; }

void main() {
	o_color = shade(texture(s_tex, v_texcoord0)) * texture(s_shadow, vec3(v_texcoord0, 0.5));
}
