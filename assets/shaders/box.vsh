#version 400 core
// Flat boxes in window coordinates: no camera, no projection.
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;

uniform mat4 model;
uniform mat4 projection;

out vec4 vColor;
out vec2 vTex;

void main()
{
	vColor = color;
	vTex = tex;
	gl_Position = vec4(position, 1.0);
}
