// Every slot gets the empty key, so that slots without a splat sort last and gather leaves them transparent.
layout(local_size_x = 64) in;
layout(std430, binding = 0) writeonly buffer Keys {
	uvec4 keys[];
};
uniform vec4 u_counts; // capacity

void main() {
	uint i = gl_GlobalInvocationID.x;
	if (i < uint(u_counts.x))
		keys[i] = uvec4(0xFFFFFFFFu, i, 0u, 0u);
}
