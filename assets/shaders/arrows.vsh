#version 400 core
// One arrow of the axes as a strip: the direction comes in the normal and
// the side of the strip in tex.x; the strip is widened across the arrow
// as it looks on screen. extra.w carries the arrow's picking identity.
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
	vec4 here = projection * model * vec4(position, 1.0);
	vec4 ahead = projection * model * vec4(position + normal, 1.0);
	vec2 a = here.xy / here.w;
	vec2 b = ahead.xy / ahead.w;
	vec2 along = b - a;
	if (length(along) < 1e-6)
	{
		along = vec2(0.0, 1.0);
	}
	along = normalize(along);
	vec2 across = vec2(-along.y, along.x);

	here.xy += across * tex.x * 0.04 * here.w;
	gl_Position = here;
	vColor = color;
	vTex = vec2(tex.x + 0.5, tex.y);
	vIndex = uint(max(extra.w, 0.0));
}
