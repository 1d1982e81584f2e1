#version 400 core
// One icon of the eight side by side in the picture, its white parts in
// the point's colour and its dark rim kept dark.
in vec4 vColor;
flat in float vIcon;
flat in uint vIndex;

uniform sampler2D pic_tex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	float icon = clamp(floor(vIcon + 0.5), 0.0, 7.0);
	vec2 at = vec2((gl_PointCoord.x + icon) / 8.0, gl_PointCoord.y);
	vec4 pic = texture(pic_tex, at);
	vec4 c = vec4(pic.rgb * vColor.rgb, pic.a * vColor.a);
	if (c.a < 0.05)
	{
		discard;
	}
	fragColor = c;
	fragIndex = vIndex;
}
