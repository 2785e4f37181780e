// The attribute pass's layout: attr0 = (view-space normal, view depth), attr1 = (velocity, roughness,
// metalness), here from u_normal and u_surface for the whole draw.
in vec3 v_view;

uniform vec4 u_normal;
uniform vec4 u_surface;

layout(location = 0) out vec4 o_attr0;
layout(location = 1) out vec4 o_attr1;

void main() {
	o_attr0 = vec4(normalize(u_normal.xyz), v_view.z);
	o_attr1 = u_surface;
}
