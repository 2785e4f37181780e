// The texture at the mip level in u_imageLodEnabled.x, tinted by the vertex colour.
in vec2 v_texcoord0;
in vec4 v_color0;
out vec4 o_color;

uniform sampler2D s_tex;
uniform vec4 u_imageLodEnabled;

void main() { o_color = textureLod(s_tex, v_texcoord0, u_imageLodEnabled.x) * v_color0; }
