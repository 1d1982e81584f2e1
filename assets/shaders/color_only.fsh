#version 400 core
// The vertex colour alone.
in vec4 vColor;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	fragColor = vColor;
	fragIndex = 0u;
}
