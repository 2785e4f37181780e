// Group d turns the counts of digit d into scatter offsets: the records of every smaller digit, plus those of
// digit d in the groups before.
layout(local_size_x = 256) in;
layout(std430, binding = 0) readonly buffer Histogram {
	uvec4 histogram[];
};
layout(std430, binding = 1) writeonly buffer Prefix {
	uvec4 prefix[];
};
uniform vec4 u_radix; // shift, capacity, groups, 0

shared uint sums[256];

void main() {
	uint t = gl_LocalInvocationID.x;
	uint digit = gl_WorkGroupID.x;
	uint groups = uint(u_radix.z);

	uint below = 0u;
	for (uint j = t; j < digit * groups; j += 256u)
		below += histogram[j].x;
	sums[t] = below;
	barrier();
	for (uint stride = 128u; stride > 0u; stride >>= 1u) {
		if (t < stride)
			sums[t] += sums[t + stride];
		barrier();
	}
	uint running = sums[0];
	barrier();

	for (uint first = 0u; first < groups; first += 256u) {
		uint g = first + t;
		uint own = g < groups ? histogram[digit * groups + g].x : 0u;
		sums[t] = own;
		barrier();
		for (uint stride = 1u; stride < 256u; stride <<= 1u) {
			uint add = t >= stride ? sums[t - stride] : 0u;
			barrier();
			sums[t] += add;
			barrier();
		}
		if (g < groups)
			prefix[digit * groups + g] = uvec4(running + sums[t] - own, 0u, 0u, 0u);
		uint chunk = sums[255];
		barrier();
		running += chunk;
	}
}
