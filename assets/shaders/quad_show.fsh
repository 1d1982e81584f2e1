#version 400 core
// Shows a surface's offscreen picture laid over the background colour, as
// blending it over a cleared window would. Kept apart from the
// post-processing quad's shader: a software rasteriser runs every branch of
// a shader for every pixel, blur included, whatever the mode.
in vec2 vTex;

uniform sampler2D pic_tex;
uniform vec4 background;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out uint fragIndex;

void main()
{
	fragIndex = 0u;
	vec4 pic = texture(pic_tex, vTex);
	fragColor = pic * pic.a + background * (1.0 - pic.a);
}
