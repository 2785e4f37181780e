// Position and colour per vertex (VertexLayoutPosFloatColorFloat or VertexLayoutPosFloatColorUInt8: the kit
// reads normalised bytes as 0 to 1) through the kit's model-view-projection.
in vec3 a_position;
in vec4 a_color0;

out vec4 v_color0;

uniform mat4 u_modelViewProj;

void main() {
	v_color0 = a_color0;
	gl_Position = u_modelViewProj * vec4(a_position, 1.0);
}
