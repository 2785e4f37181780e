// Expects a normal the vertex stage of basic does not write.
in vec3 v_normal;
out vec4 o_color;

void main() { o_color = vec4(v_normal, 1.0); }
