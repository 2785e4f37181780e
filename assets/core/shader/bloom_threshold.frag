// The light above u_params.x, with a soft knee of u_params.y; alpha 0, so that the combine adds nothing of it
// when the chain had no steps.
in vec2 v_texcoord0;

uniform sampler2D u_source;
uniform vec4 u_params;

out vec4 o_color;

void main() {
	vec3 c = texelFetch(u_source, ivec2(gl_FragCoord.xy), 0).rgb;
	float brightness = max(c.r, max(c.g, c.b));
	float knee = u_params.y;
	float soft = clamp(brightness - u_params.x + knee, 0.0, 2.0 * knee);
	soft = soft * soft / (4.0 * knee + 1e-5);
	float contribution = max(soft, brightness - u_params.x) / max(brightness, 1e-5);
	o_color = vec4(c * contribution, 0.0);
}
