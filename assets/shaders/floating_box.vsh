#version 400 core
// Labels pinned to a point of a 3-D view: the point is the position, the
// corner's offset from it is in extra.xyz and keeps its size on screen;
// extra.w carries the label's picking identity (0 for none).
in vec3 position;
in vec3 normal;
in vec4 color;
in vec4 extra;
in vec2 tex;

uniform mat4 model;
uniform mat4 projection;

out vec4 vColor;
out vec2 vTex;
flat out uint vIndex;

void main()
{
	vColor = color;
	vTex = tex;
	vec4 p = projection * model * vec4(position, 1.0);
	p.xy += extra.xy * p.w;
	gl_Position = p;
	vIndex = uint(max(extra.w, 0.0));
}
