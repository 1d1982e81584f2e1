#version 400 core
// Point sprites seen through the camera, a fixed number of pixels across;
// extra.x carries the point's picking identity. With hide_faint set (its
// fragment shader then keeps nothing of such a point), a point too faint to
// be seen is put beyond the far plane, so that it is not rasterised at all.
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;

uniform mat4 model;
uniform mat4 projection;
uniform float size;
uniform int hide_faint;

out vec4 vColor;
flat out uint vIndex;

void main()
{
	vColor = color;
	vIndex = uint(max(extra.x, 0.0));
	gl_PointSize = size;
	gl_Position = projection * model * vec4(position, 1.0);
	if (hide_faint != 0 && color.a < 0.05)
	{
		gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
	}
}
