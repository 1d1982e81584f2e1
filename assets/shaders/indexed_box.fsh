#version 400 core
// A box's picture, as box.fsh draws it, that also writes its picking
// identity into the index target over the whole box.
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
	fragColor = vec4(pic.rgb * (1.0 - vColor.r),
	                 pic.a * (1.0 + min(vColor.a, 0.0)));
	fragIndex = vIndex;
}
