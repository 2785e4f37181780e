// u_coord.z is the reference depth.
uniform sampler2DShadow s_texture;
uniform vec4 u_coord;
out vec4 o_colour;

void main() { o_colour = vec4(texture(s_texture, u_coord.xyz)); }
