// Declared in this order, the packer binds s_first at 0 and s_second at 1.
uniform sampler2D s_first;
uniform sampler2D s_second;
out vec4 o_colour;

void main() { o_colour = vec4(texture(s_first, vec2(0.5)).r, texture(s_second, vec2(0.5)).r, 0.0, 1.0); }
