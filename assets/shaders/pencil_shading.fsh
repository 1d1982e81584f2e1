#version 400 core
// Surfaces lit from above the viewer and hatched with the pencil picture
// where they turn away from the light; where the surface is seen edge-on
// (the cosine to the eye under dot_threshold) it is outlined in dark ink.
in vec4 vColor;
in vec2 vTex;
in vec3 vNormal;
in vec3 vPos;

uniform sampler2D pic_tex;
uniform float dot_threshold;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	vec3 n = normalize(vNormal);
	vec3 toEye = normalize(-vPos);
	if (dot(n, toEye) < 0.0)
	{
		n = -n;
	}
	vec3 light = normalize(vec3(0.3, 0.6, 1.0));
	float lit = 0.35 + 0.65 * max(dot(n, light), 0.0);
	float pencil = texture(pic_tex, gl_FragCoord.xy / 96.0).r;
	float hatch = (pencil > lit) ? 0.75 : 1.0;
	vec3 c = vColor.rgb * lit * hatch;
	if (abs(dot(n, toEye)) < dot_threshold)
	{
		c = vec3(0.12, 0.12, 0.15);
	}
	fragColor = vec4(c, 1.0);
	fragIndex = 0u;
}
