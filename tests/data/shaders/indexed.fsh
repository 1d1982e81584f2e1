#version 400 core
// The vertex colour, and the object's index plus one in the index target.
in vec4 vColor;

uniform uint object_index;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	fragColor = vColor;
	fragIndex = object_index + 1u;
}
