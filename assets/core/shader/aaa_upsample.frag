// A half-size input brought to full size: of the low-resolution texels around a pixel, the one whose depth
// and normal are closest to the pixel's own gives its value, so nothing bleeds across an edge.
in vec2 v_texcoord0;

uniform sampler2D u_input;
uniform sampler2D u_attr_lo;
uniform sampler2D u_attr_hi;

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec4 hi = texelFetch(u_attr_hi, p, 0);
	ivec2 size = textureSize(u_attr_lo, 0);
	ivec2 centre = p / 2;
	ivec2 best = centre;
	float best_cost = 1e30;
	for (int y = -1; y <= 1; ++y)
		for (int x = -1; x <= 1; ++x) {
			ivec2 q = clamp(centre + ivec2(x, y), ivec2(0), size - 1);
			vec4 lo = texelFetch(u_attr_lo, q, 0);
			float depth_cost = abs(lo.w - hi.w) / max(hi.w, 1e-3);
			float normal_cost = 1.0 - dot(lo.xyz, hi.xyz);
			// The nearer texel wins a tie.
			float cost = depth_cost + normal_cost + 1e-3 * float(abs(x) + abs(y));
			if (cost < best_cost) {
				best_cost = cost;
				best = q;
			}
		}
	o_color = texelFetch(u_input, best, 0);
}
