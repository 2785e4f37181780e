// Texel (x, y) of layer z = (x, y, z, 1).
layout(local_size_x = 2, local_size_y = 2) in;
layout(rgba32f, binding = 0) uniform writeonly image2DArray u_layers;

void main() {
	ivec3 t = ivec3(gl_GlobalInvocationID.xy, gl_WorkGroupID.z);
	imageStore(u_layers, t, vec4(vec3(t), 1.0));
}
