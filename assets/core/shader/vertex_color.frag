// The vertex colour as it is: lines and triangles of DrawLines and DrawTriangles, the navigation mesh and the
// physics debug drawing.
in vec4 v_color0;
out vec4 o_color;

void main() { o_color = v_color0; }
