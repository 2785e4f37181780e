// How often each 4-bit digit occurs among the 256 records of this group. Counts are stored digit-major
// (digit * groups + group), so that one exclusive scan over them gives every group its scatter offsets.
layout(local_size_x = 256) in;
layout(std430, binding = 0) readonly buffer Source {
	uvec4 source[];
};
layout(std430, binding = 1) writeonly buffer Histogram {
	uvec4 histogram[];
};
uniform vec4 u_radix; // shift, capacity, groups, 0

shared uint counts[16];

void main() {
	uint t = gl_LocalInvocationID.x;
	uint group = gl_WorkGroupID.x;
	uint groups = uint(u_radix.z);
	if (t < 16u)
		counts[t] = 0u;
	barrier();
	uint digit = (source[group * 256u + t].x >> uint(u_radix.x)) & 15u;
	atomicAdd(counts[digit], 1u);
	barrier();
	if (t < 16u)
		histogram[t * groups + group] = uvec4(counts[t], 0u, 0u, 0u);
}
