in vec4 v_value;
out vec4 o_colour;

void main() { o_colour = v_value; }
