// Moves the 256 records of this group to their places by the current digit, keeping the order of equal
// digits (the sort is stable): a record's rank is the number of earlier records of the group with its digit.
layout(local_size_x = 256) in;
layout(std430, binding = 0) readonly buffer Source {
	uvec4 source[];
};
layout(std430, binding = 1) readonly buffer Prefix {
	uvec4 prefix[];
};
layout(std430, binding = 2) writeonly buffer Destination {
	uvec4 destination[];
};
uniform vec4 u_radix; // shift, capacity, groups, 0

shared uint masks[16 * 8]; // per digit, one bit per record of the group

void main() {
	uint t = gl_LocalInvocationID.x;
	uint group = gl_WorkGroupID.x;
	uint groups = uint(u_radix.z);
	if (t < 128u)
		masks[t] = 0u;
	barrier();
	uvec4 record = source[group * 256u + t];
	uint digit = (record.x >> uint(u_radix.x)) & 15u;
	uint word = t >> 5u, bit = t & 31u;
	atomicOr(masks[digit * 8u + word], 1u << bit);
	barrier();
	uint rank = bitCount(masks[digit * 8u + word] & ((1u << bit) - 1u));
	for (uint w = 0u; w < word; ++w)
		rank += bitCount(masks[digit * 8u + w]);
	destination[prefix[digit * groups + group].x + rank] = record;
}
