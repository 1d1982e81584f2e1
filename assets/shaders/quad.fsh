#version 400 core
// Modes: 0 and 1 blur the glow horizontally and vertically, 2 lays the
// blurred glow over the picture, 3 shows the picture as it is.
in vec2 vTex;

uniform int mode;
uniform sampler2D pic_tex;
uniform sampler2D bright_tex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

const float weights[5] = float[](0.227027, 0.1945946, 0.1216216,
                                 0.054054, 0.016216);

vec4 blur(bool horizontal)
{
	vec2 step = 1.0 / vec2(textureSize(bright_tex, 0));
	step = horizontal ? vec2(step.x, 0.0) : vec2(0.0, step.y);
	vec4 sum = texture(bright_tex, vTex) * weights[0];
	for (int i = 1; i < 5; i++)
	{
		sum += texture(bright_tex, vTex + step * float(i)) * weights[i];
		sum += texture(bright_tex, vTex - step * float(i)) * weights[i];
	}
	return sum;
}

void main()
{
	fragIndex = 0u;
	if (mode == 0 || mode == 1)
	{
		fragColor = blur(mode == 0);
		return;
	}

	vec4 pic = texture(pic_tex, vTex);
	if (mode == 2)
	{
		vec4 glow = texture(bright_tex, vTex);
		fragColor = vec4(pic.rgb + glow.rgb * glow.a, max(pic.a, glow.a));
		return;
	}
	fragColor = pic;
}
