#version 400 core
// Does not compile: the statement lacks its semicolon.
layout(location = 0) out vec4 fragColor;

void main()
{
	fragColor = vec4(1.0, 0.0, 0.0, 1.0)
}
