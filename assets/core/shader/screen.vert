// The screen passes' one vertex stage: the quad over the view, through the kit's model-view-projection.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_texcoord0;

out vec2 v_texcoord0;

uniform mat4 u_modelViewProj;

void main() {
	v_texcoord0 = a_texcoord0;
	gl_Position = u_modelViewProj * vec4(a_position, 1.0);
}
