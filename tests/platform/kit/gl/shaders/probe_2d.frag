// A sample at u_coord.xy and level u_coord.z, the same everywhere.
uniform sampler2D s_texture;
uniform vec4 u_coord;
out vec4 o_colour;

void main() { o_colour = textureLod(s_texture, u_coord.xy, u_coord.z); }
