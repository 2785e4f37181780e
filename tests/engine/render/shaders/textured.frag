// The texture as it is.
in vec2 v_texcoord0;
out vec4 o_color;

uniform sampler2D s_texture;

void main() { o_color = texture(s_texture, v_texcoord0); }
