// Unsigned record i, as floats, to texel (i, 0) of the image.
layout(local_size_x = 4) in;
layout(std430, binding = 2) readonly buffer Words {
	uvec4 words[];
};
layout(rgba32f, binding = 3) uniform writeonly image2D u_image;

void main() {
	int i = int(gl_GlobalInvocationID.x);
	if (i < imageSize(u_image).x)
		imageStore(u_image, ivec2(i, 0), vec4(words[i]));
}
