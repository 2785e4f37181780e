// u_coord.z is the layer.
uniform sampler2DArray s_texture;
uniform vec4 u_coord;
out vec4 o_colour;

void main() { o_colour = texture(s_texture, u_coord.xyz); }
