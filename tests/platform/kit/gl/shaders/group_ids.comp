// Each group adds one to the texel of its flat id.
layout(local_size_x = 1) in;
layout(r32ui, binding = 0) uniform coherent uimage2D u_counts;

void main() {
	uvec3 id = gl_WorkGroupID, n = gl_NumWorkGroups;
	imageAtomicAdd(u_counts, ivec2(int(id.x + n.x * (id.y + n.y * id.z)), 0), 1u);
}
