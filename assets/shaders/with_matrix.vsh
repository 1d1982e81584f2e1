#version 400 core
// Objects seen through the surface's camera and projection.
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;

uniform mat4 model;
uniform mat4 projection;

out vec4 vColor;
out vec2 vTex;
out vec3 vNormal;
out vec3 vPos;

void main()
{
	vec4 eye = model * vec4(position, 1.0);
	vColor = color;
	vTex = tex;
	vNormal = mat3(model) * normal;
	vPos = eye.xyz;
	gl_Position = projection * eye;
}
