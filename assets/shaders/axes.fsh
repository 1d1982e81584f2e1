#version 400 core
// The band's picture; vertex alpha 0 draws it, -1 leaves it out.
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
	fragColor = vec4(pic.rgb, pic.a * (1.0 + vColor.a));
	fragIndex = vIndex;
}
