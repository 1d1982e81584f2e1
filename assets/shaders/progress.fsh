#version 400 core
// The progress picture: the filled part at full strength, the rest faded.
in vec4 vColor;
in vec2 vTex;

uniform sampler2D pic_tex;
uniform float fraction;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	vec4 pic = texture(pic_tex, vTex);
	float filled = vTex.x <= fraction ? 1.0 : 0.25;
	fragColor = vec4(pic.rgb, pic.a * filled);
	fragIndex = 0u;
}
