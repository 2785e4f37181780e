// The material's diffuse colour everywhere.
out vec4 o_color;

uniform vec4 uDiffuseColor;

void main() { o_color = uDiffuseColor; }
