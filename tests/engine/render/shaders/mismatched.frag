// Expects a normal that the textured vertex stage does not write: it joins with no vertex shader here.
in vec3 v_normal;
out vec4 o_color;

void main() { o_color = vec4(v_normal, 1.0); }
