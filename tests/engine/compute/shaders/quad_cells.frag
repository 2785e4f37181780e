// One more than the quad's number, so that an untouched cell (0) stands out.
flat in float v_quad;
out vec4 o_color;

void main() { o_color = vec4(v_quad + 1.0, 0.0, 0.0, 1.0); }
