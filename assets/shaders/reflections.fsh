#version 400 core
// A round sprite in the reflection's colour; reflections are not picked.
in vec4 vColor;
flat in uint vIndex;

uniform sampler2D pic_tex;
uniform float slice;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	vec4 pic = texture(pic_tex, gl_PointCoord);
	if (pic.a < 0.05)
	{
		discard;
	}
	fragColor = vec4(vColor.rgb * (0.4 + 0.6 * pic.r), pic.a);
	fragIndex = 0u;
}
