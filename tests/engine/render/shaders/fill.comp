// Writes one value per invocation.
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer Values {
	uint values[];
};
uniform vec4 u_params;

void main() { values[gl_GlobalInvocationID.x] = uint(u_params.x); }
