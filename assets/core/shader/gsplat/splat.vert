// Quad q draws sorted splat q from the atlas: its corners span the splat's two screen axes. A transparent
// texel (empty or culled slot) folds the quad to one point outside the clip volume.
layout(location = 0) in vec3 a_position; // corner x, y in -1..1; z the quad's number
out vec2 v_offset;
out vec4 v_color;

uniform vec4 u_counts; // total, capacity, atlas width, atlas height
uniform sampler2D s_center;
uniform sampler2D s_basis;
uniform sampler2D s_color;

void main() {
	int q = int(a_position.z);
	int width = int(u_counts.z);
	ivec2 texel = ivec2(q % width, q / width);
	vec4 center = texelFetch(s_center, texel, 0);
	vec4 basis = texelFetch(s_basis, texel, 0);
	vec4 color = texelFetch(s_color, texel, 0);
	v_offset = a_position.xy;
	v_color = color;
	if (!(color.a > 0.0) || float(q) >= u_counts.x) {
		gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
		return;
	}
	vec2 position = center.xy + a_position.x * basis.xy + a_position.y * basis.zw;
	gl_Position = vec4(position, center.z, 1.0);
}
