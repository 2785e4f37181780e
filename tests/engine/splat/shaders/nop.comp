// Writes zero to its first record: a stand-in for each of the splat compute programs.
layout(local_size_x = 1) in;
layout(std430, binding = 0) writeonly buffer Records {
	vec4 records[];
};

void main() { records[0] = vec4(0.0); }
