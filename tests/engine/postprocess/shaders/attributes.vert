// Geometry given in view space, drawn through the view's projection, for the attribute targets.
layout(location = 0) in vec3 a_position;

out vec3 v_view;

uniform mat4 u_modelViewProj;
uniform mat4 u_model[1];

void main() {
	vec4 view = u_model[0] * vec4(a_position, 1.0);
	v_view = view.xyz;
	gl_Position = u_modelViewProj * vec4(a_position, 1.0);
}
