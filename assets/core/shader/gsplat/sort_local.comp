// The whole sort in one group for up to 256 slots: a bitonic sort of (key, slot) pairs in shared memory,
// ascending, the slot breaking ties.
layout(local_size_x = 256) in;
layout(std430, binding = 0) readonly buffer Source {
	uvec4 source[];
};
layout(std430, binding = 1) writeonly buffer Destination {
	uvec4 destination[];
};
uniform vec4 u_sort; // 0, 0, capacity, 1

shared uvec2 pairs[256];

bool before(uvec2 a, uvec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

void main() {
	uint i = gl_LocalInvocationID.x;
	uint count = uint(u_sort.z);
	pairs[i] = i < count ? source[i].xy : uvec2(0xFFFFFFFFu, 0xFFFFFFFFu);
	barrier();
	for (uint size = 2u; size <= 256u; size <<= 1u) {
		for (uint stride = size >> 1u; stride > 0u; stride >>= 1u) {
			uint j = i ^ stride;
			if (j > i) {
				bool ascending = (i & size) == 0u;
				uvec2 a = pairs[i], b = pairs[j];
				if (before(b, a) == ascending) {
					pairs[i] = b;
					pairs[j] = a;
				}
			}
			barrier();
		}
	}
	if (i < count)
		destination[i] = uvec4(pairs[i], 0u, 0u);
}
