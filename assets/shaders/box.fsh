#version 400 core
// The box's picture, darkened while highlighted.
in vec4 vColor;
in vec2 vTex;

uniform sampler2D pic_tex;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	vec4 pic = texture(pic_tex, vTex);
	// Vertices are black at rest; highlighting greys them to 0.2, which
	// darkens the picture by as much. A negative alpha fades it.
	fragColor = vec4(pic.rgb * (1.0 - vColor.r),
	                 pic.a * (1.0 + min(vColor.a, 0.0)));
	fragIndex = 0u;
}
