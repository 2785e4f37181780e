// Position and one texture coordinate, with a skinning palette to size the uniform table.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_texcoord0;

out vec2 v_texcoord0;

uniform mat4 u_modelViewProj;
uniform vec4 u_tint;
uniform mat4 u_bones[32];

void main() {
	v_texcoord0 = a_texcoord0 * u_tint.xy;
	gl_Position = u_modelViewProj * u_bones[0] * vec4(a_position, 1.0);
}
