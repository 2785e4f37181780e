// Each vertex takes the palette matrix its first index names.
in vec3 a_position;
in vec4 a_indices;
uniform mat4 u_model[4];
uniform mat4 u_viewProj;

void main() { gl_Position = u_viewProj * u_model[int(a_indices.x)] * vec4(a_position, 1.0); }
