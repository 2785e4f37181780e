// Two colour targets: the colour and its reverse.
uniform vec4 u_colour;
layout(location = 0) out vec4 o_first;
layout(location = 1) out vec4 o_second;

void main() {
	o_first = u_colour;
	o_second = u_colour.abgr;
}
