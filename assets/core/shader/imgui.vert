// Dear ImGui's vertices (the renderer's layout: pixel position, texture coordinate, colour as normalised
// bytes) through the view's projection. The standard and the image program share this stage.
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;

out vec2 v_texcoord0;
out vec4 v_color0;

uniform mat4 u_modelViewProj;

void main() {
	v_texcoord0 = a_texcoord0;
	v_color0 = a_color0;
	gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0);
}
