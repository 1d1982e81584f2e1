#version 400 core
// Compiles, but has no main function: linking fails.
layout(location = 0) out vec4 fragColor;

vec4 colour()
{
	return vec4(0.0, 0.6, 0.0, 1.0);
}
