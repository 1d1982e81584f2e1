#version 400 core
// The surface lit from the viewer, both faces alike. A positive slice keeps
// only what lies within that distance of the centre of rotation.
in vec4 vColor;
in vec3 vNormal;
in vec3 vModel;

uniform vec3 centre;
uniform float slice;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	if (slice > 0.0 && length(vModel - centre) > slice)
	{
		discard;
	}
	float light = 1.0;
	float len = length(vNormal);
	if (len > 0.0)
	{
		light = 0.55 + 0.45 * abs(normalize(vNormal).z);
	}
	fragColor = vec4(vColor.rgb * light, vColor.a);
	fragIndex = 0u;
}
