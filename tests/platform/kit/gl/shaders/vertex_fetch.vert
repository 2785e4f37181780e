// The texel at u_coord.xy of s_texture, fetched in the vertex stage.
in vec3 a_position;
uniform sampler2D s_texture;
uniform vec4 u_coord;
out vec4 v_value;

void main() {
	v_value = texelFetch(s_texture, ivec2(u_coord.xy), 0);
	gl_Position = vec4(a_position, 1.0);
}
