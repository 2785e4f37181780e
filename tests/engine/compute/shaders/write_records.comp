// Record i = (i, 2i, u_params.x, 1) for the first u_params.y records.
layout(local_size_x = 8) in;
layout(std430, binding = 0) writeonly buffer Records {
	vec4 records[];
};
uniform vec4 u_params;

void main() {
	uint i = gl_GlobalInvocationID.x;
	if (i < uint(u_params.y))
		records[i] = vec4(float(i), 2.0 * float(i), u_params.x, 1.0);
}
