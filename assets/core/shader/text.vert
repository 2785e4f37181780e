// DrawText's vertices (position, then the glyph's place on its font page) through the kit's
// model-view-projection.
in vec3 a_position;
in vec2 a_texcoord0;

out vec2 v_texcoord0;

uniform mat4 u_modelViewProj;

void main() {
	v_texcoord0 = a_texcoord0;
	gl_Position = u_modelViewProj * vec4(a_position, 1.0);
}
