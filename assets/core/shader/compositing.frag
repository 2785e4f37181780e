// The AAA frame's last step: the HDR colour exposed and gamma-encoded with "uAAAParams"[1].xy (exposure,
// 1 / gamma), then graded by "uCompositingParams": [0].rgb a gain over 1, [1].rgb an offset, [2].x a
// saturation offset. All-zero grading leaves the colour as it is. Depth comes from the scene's depth.
in vec2 v_texcoord0;

uniform sampler2D u_color;
uniform sampler2D u_depth;
uniform vec4 uAAAParams[3];
uniform vec4 uCompositingParams[4];

out vec4 o_color;

void main() {
	vec3 hdr = max(texture(u_color, v_texcoord0).rgb, vec3(0.0));
	vec3 rgb = pow(1.0 - exp(-hdr * uAAAParams[1].x), vec3(uAAAParams[1].y));
	rgb = rgb * (1.0 + uCompositingParams[0].rgb) + uCompositingParams[1].rgb;
	float luma = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
	rgb = mix(vec3(luma), rgb, 1.0 + uCompositingParams[2].x);
	o_color = vec4(rgb, 1.0);
	gl_FragDepth = texture(u_depth, v_texcoord0).r;
}
