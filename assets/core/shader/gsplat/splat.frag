// The Gaussian over the quad, whose half-width is three standard deviations along each axis, in
// premultiplied alpha.
in vec2 v_offset;
in vec4 v_color;
out vec4 o_color;

void main() {
	float r2 = dot(v_offset, v_offset);
	if (r2 > 1.0)
		discard;
	float alpha = v_color.a * exp(-4.5 * r2);
	if (alpha < 1.0 / 255.0)
		discard;
	o_color = vec4(v_color.rgb * alpha, alpha);
}
