#version 400 core
// The picture tinted by the vertex colours: gradient bars.
in vec4 vColor;
in vec2 vTex;

uniform sampler2D pic_tex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	fragColor = texture(pic_tex, vTex) * vColor;
	fragIndex = 0u;
}
