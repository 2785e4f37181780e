// Quad q of a compute quad model onto cell (q % u_grid.x, q / u_grid.x) of a grid of one-pixel cells, which
// u_grid.xy counts; the quad's number goes on to the fragment.
layout(location = 0) in vec3 a_position;
flat out float v_quad;

uniform vec4 u_grid;

void main() {
	float q = a_position.z;
	vec2 cell = vec2(mod(q, u_grid.x), floor(q / u_grid.x));
	vec2 pixel = cell + 0.5 + 0.5 * a_position.xy;
	gl_Position = vec4(pixel / u_grid.xy * 2.0 - 1.0, 0.0, 1.0);
	v_quad = q;
}
