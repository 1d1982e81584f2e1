// Expands every triangle into three records that each carry all three
// corners, so that a vertex shader sees the whole triangle.
#ifndef KELVO_TOOLKIT_SHADERGETSPRIMITIVES_H
#define KELVO_TOOLKIT_SHADERGETSPRIMITIVES_H

#include <vector>

#include <glm/glm.hpp>

#include "toolkit/ShaderGetsVertices.h"

struct PrimitiveVertex
{
	glm::vec3 position;
	glm::vec3 second;
	glm::vec3 third;
	glm::vec3 normal;
	glm::vec4 color;
};

static_assert(sizeof(PrimitiveVertex) == 64, "primitive record must be 64 bytes");

class ShaderGetsPrimitives : public ShaderGetsVertices
{
public:
	ShaderGetsPrimitives(Renderable *owner);
	virtual ~ShaderGetsPrimitives();

	virtual void prepareBuffers();
	virtual void enablePointers();
	virtual void extraVariables();
	virtual void setupExtraVariables();
	virtual size_t vSize();
	virtual const void *vPointer();
	virtual size_t iSize();
	virtual const void *iPointer();

	const std::vector<PrimitiveVertex> &primitives() const
	{
		return _primitives;
	}

	const std::vector<unsigned int> &primIndices() const
	{
		return _primIndices;
	}
private:
	std::vector<PrimitiveVertex> _primitives;
	std::vector<unsigned int> _primIndices;
};

#endif
