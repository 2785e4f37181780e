// One round of the a-trous blur: three taps u_dir.xy pixels apart, weighted by distance (u_sigma.x, in
// pixels), relative depth difference (u_sigma.y) and normal agreement (power u_sigma.z / u_sigma.w). Pixels
// where nothing was drawn keep their value.
in vec2 v_texcoord0;

uniform vec4 u_dir;
uniform vec4 u_sigma;
uniform sampler2D u_input;
uniform sampler2D u_attr0;

out vec4 o_color;

void main() {
	ivec2 p = ivec2(gl_FragCoord.xy);
	vec4 centre = texelFetch(u_input, p, 0);
	vec4 attr = texelFetch(u_attr0, p, 0);
	if (attr.w == 0.0) {
		o_color = centre;
		return;
	}
	ivec2 last = textureSize(u_input, 0) - 1;
	ivec2 step = ivec2(u_dir.xy);
	vec4 sum = centre;
	float weights = 1.0;
	for (int i = -1; i <= 1; i += 2) {
		ivec2 q = p + step * i;
		if (any(lessThan(q, ivec2(0))) || any(greaterThan(q, last)))
			continue;
		vec4 qa = texelFetch(u_attr0, q, 0);
		if (qa.w == 0.0)
			continue;
		float d = length(vec2(step));
		float w = exp(-d * d / (2.0 * u_sigma.x * u_sigma.x));
		w *= exp(-u_sigma.y * abs(qa.w - attr.w) / attr.w);
		w *= pow(clamp(dot(qa.xyz, attr.xyz), 0.0, 1.0), u_sigma.z / u_sigma.w);
		sum += texelFetch(u_input, q, 0) * w;
		weights += w;
	}
	o_color = sum / weights;
}
