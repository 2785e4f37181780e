// Text in the colour u_textColor. A font page holds each glyph's coverage in its alpha channel (its other
// channels read 0); DrawText binds the page to the sampler it is given, s_texture here.
in vec2 v_texcoord0;
out vec4 o_color;

uniform sampler2D s_texture;
uniform vec4 u_textColor;

void main() { o_color = vec4(u_textColor.rgb, u_textColor.a * texture(s_texture, v_texcoord0).a); }
