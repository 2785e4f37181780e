// Record y * width + x to texel (x, y) of the image.
layout(local_size_x = 4, local_size_y = 4) in;
layout(std430, binding = 0) readonly buffer Records {
	vec4 records[];
};
layout(rgba32f, binding = 1) uniform writeonly image2D u_image;

void main() {
	ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
	ivec2 size = imageSize(u_image);
	if (texel.x < size.x && texel.y < size.y)
		imageStore(u_image, texel, records[texel.y * size.x + texel.x]);
}
