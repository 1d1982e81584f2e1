#version 400 core
// Point sprites of a Kelvo space: tex.y picks one of eight icons of the
// picture; extra.x carries the point's picking identity.
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;

uniform mat4 model;
uniform mat4 projection;
uniform float size;

out vec4 vColor;
flat out float vIcon;
flat out uint vIndex;

void main()
{
	vColor = color;
	vIcon = tex.y;
	vIndex = uint(max(extra.x, 0.0));
	gl_PointSize = size;
	gl_Position = projection * model * vec4(position, 1.0);
}
