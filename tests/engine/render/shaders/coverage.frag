// The texture's alpha as grey: the coverage of a glyph page.
in vec2 v_texcoord0;
out vec4 o_color;

uniform sampler2D s_texture;

void main() {
	float c = texture(s_texture, v_texcoord0).a;
	o_color = vec4(c, c, c, 1.0);
}
