#version 400 core
// A round sprite tinted by the point's colour; clear parts and hidden
// points leave both the picture and the index target alone.
in vec4 vColor;
flat in uint vIndex;

uniform sampler2D pic_tex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	vec4 pic = texture(pic_tex, gl_PointCoord);
	vec4 c = vec4(pic.rgb * vColor.rgb, pic.a * vColor.a);
	if (c.a < 0.05)
	{
		discard;
	}
	fragColor = c;
	fragIndex = vIndex;
}
