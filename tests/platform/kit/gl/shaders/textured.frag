in vec2 v_texcoord0;
uniform sampler2D s_texture;
out vec4 o_colour;

void main() { o_colour = texture(s_texture, v_texcoord0); }
