layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer Keys {
	uint keys[];
};
layout(rgba32f, binding = 1) uniform writeonly image2D u_target;
uniform vec4 u_params;

void main() {
	uint i = gl_GlobalInvocationID.x;
	keys[i] = uint(u_params.x);
	imageStore(u_target, ivec2(i, 0), u_params);
}
