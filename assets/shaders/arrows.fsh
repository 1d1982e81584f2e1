#version 400 core
// The arrow picture along the strip; alpha -1 hides an arrow.
in vec4 vColor;
in vec2 vTex;
flat in uint vIndex;

uniform sampler2D pic_tex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	if (vColor.a < -0.5)
	{
		discard;
	}
	vec4 pic = texture(pic_tex, vTex);
	if (pic.a < 0.05)
	{
		discard;
	}
	fragColor = pic;
	fragIndex = vIndex;
}
