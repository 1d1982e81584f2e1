#version 400 core
// The full-window quad that shows a surface's offscreen targets.
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;

uniform mat4 model;
uniform mat4 projection;

out vec2 vTex;

void main()
{
	vTex = tex;
	gl_Position = vec4(position, 1.0);
}
