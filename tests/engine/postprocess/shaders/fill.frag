// One colour for the whole draw.
uniform vec4 u_fill;

out vec4 o_color;

void main() { o_color = u_fill; }
