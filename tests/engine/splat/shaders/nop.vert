// A stand-in for the splat draw program.
layout(location = 0) in vec3 a_position;

void main() { gl_Position = vec4(a_position, 1.0); }
