// The colour attribute as it reaches the shader, to be read back from a float target.
in vec3 a_position;
in vec4 a_color0;
out vec4 v_value;

void main() {
	v_value = a_color0;
	gl_Position = vec4(a_position, 1.0);
}
