#version 400 core
// A density surface seen through the view's camera and projection; each
// record carries its whole triangle, of which only the corner is used.
in vec3 position;
in vec3 second;
in vec3 third;
in vec3 normal;
in vec4 color;

uniform mat4 model;
uniform mat4 projection;

out vec4 vColor;
out vec3 vNormal;
out vec3 vModel;

void main()
{
	vec4 eye = model * vec4(position, 1.0);
	vColor = color;
	vNormal = mat3(model) * normal;
	vModel = position;
	gl_Position = projection * eye;
}
