// Record i times u_params.x, in place, for the first u_params.y records.
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Records {
	vec4 records[];
};
uniform vec4 u_params;

void main() {
	uint i = gl_GlobalInvocationID.x;
	if (i < uint(u_params.y))
		records[i] *= u_params.x;
}
