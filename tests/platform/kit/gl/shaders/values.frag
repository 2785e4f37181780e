// One of the value uniforms, picked by u_pick.x.
uniform vec4 u_vectors[3];
uniform mat3 u_rotation;
uniform mat4 u_matrices[2];
uniform vec4 u_pick;
uniform vec4 u_viewRect;
out vec4 o_colour;

void main() {
	int pick = int(u_pick.x);
	if (pick == 0)
		o_colour = u_vectors[2];
	else if (pick == 1)
		o_colour = vec4(u_rotation * vec3(1.0, 2.0, 3.0), 1.0);
	else if (pick == 2)
		o_colour = u_matrices[1] * vec4(1.0, 2.0, 3.0, 1.0);
	else
		o_colour = u_viewRect;
}
