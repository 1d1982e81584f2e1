// The vertex record of every drawable object, also its upload layout.
#ifndef KELVO_TOOLKIT_VERTEX_H
#define KELVO_TOOLKIT_VERTEX_H

#include <glm/glm.hpp>

namespace Quarn
{
	struct Vertex
	{
		glm::vec3 position;
		glm::vec3 normal;
		glm::vec4 color;
		glm::vec4 extra;
		glm::vec2 tex;
	};
}

static_assert(sizeof(Quarn::Vertex) == 64, "vertex record must be 64 bytes");

// Three indices of one triangle and its depth, sorted by reorderIndices.
struct IndexTrio
{
	unsigned int index[3];
	float z;
};

#endif
