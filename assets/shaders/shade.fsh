#version 400 core
// Dims whatever lies behind a dialog.
in vec4 vColor;
in vec2 vTex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	fragColor = vec4(0.0, 0.0, 0.0, vColor.a);
	fragIndex = 0u;
}
