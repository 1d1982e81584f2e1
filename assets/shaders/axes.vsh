#version 400 core
// Bands along a direction: each vertex sits on a band's end and carries the
// band's direction (normal) and its side, -0.5 or +0.5 (tex.x); the band is
// widened across the direction as the camera sees it. extra.w carries the
// band's picking identity (0 for none). A hidden band (alpha -1) is put
// beyond the far plane, so that it is not rasterised at all.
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

const float width = 0.35;

void main()
{
	vec4 eye = model * vec4(position, 1.0);
	vec3 along = mat3(model) * normal;
	vec3 side = cross(along, -eye.xyz);
	float len = length(side);
	side = (len > 1e-6) ? side / len : vec3(1.0, 0.0, 0.0);
	eye.xyz += side * tex.x * width;
	vColor = color;
	vTex = vec2(tex.x + 0.5, tex.y);
	gl_Position = projection * eye;
	if (color.a < -0.5)
	{
		gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
	}
	vIndex = uint(max(extra.w, 0.0));
}
