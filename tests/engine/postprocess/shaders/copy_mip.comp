// One mip of an RG32F pyramid into an RGBA32F image that can be read back.
layout(local_size_x = 16, local_size_y = 16) in;

layout(rg32f, binding = 0) uniform readonly image2D u_mip;
layout(rgba32f, binding = 1) uniform writeonly image2D u_copy;

void main() {
	ivec2 p = ivec2(gl_GlobalInvocationID.xy);
	if (any(greaterThanEqual(p, imageSize(u_mip))))
		return;
	imageStore(u_copy, p, vec4(imageLoad(u_mip, p).xy, 0.0, 1.0));
}
