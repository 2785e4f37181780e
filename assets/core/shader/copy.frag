// The AAA frame's last step without compositing: colour and depth copied as they are.
in vec2 v_texcoord0;

uniform sampler2D u_copyColor;
uniform sampler2D u_copyDepth;

out vec4 o_color;

void main() {
	o_color = texture(u_copyColor, v_texcoord0);
	gl_FragDepth = texture(u_copyDepth, v_texcoord0).r;
}
