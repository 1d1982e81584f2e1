/*
 * Turns a Renderable's indexed triangles into an unshared vertex array and describes its layout to
 * OpenGL. prepareBuffers copies the owner's data into _primitives and _primIndices, and the size
 * and pointer methods expose those arrays, so they are current only after it has run. The pointers
 * last until the next rebuild.
 */
#include "toolkit/ShaderGetsPrimitives.h"

#include <GL/glew.h>

#include "toolkit/Renderable.h"
#include "toolkit/Window.h"

ShaderGetsPrimitives::ShaderGetsPrimitives(Renderable *owner)
: ShaderGetsVertices(owner)
{
}

ShaderGetsPrimitives::~ShaderGetsPrimitives()
{
	_primitives.clear();
	_primIndices.clear();
}

void ShaderGetsPrimitives::prepareBuffers()
{
	_primitives.clear();
	_primIndices.clear();

	std::vector<Quarn::Vertex> vertices = _owner->vertices();
	std::vector<unsigned int> indices = _owner->indices();

	for (size_t k = 0; k + 2 < indices.size(); k += 3)
	{
		bool valid = true;
		for (int j = 0; j < 3; j++)
		{
			valid = valid && indices[k + j] < vertices.size();
		}
		if (!valid)
		{
			continue;
		}

		// Each record starts at its own corner and goes round in order, which keeps the winding:
		// indices 4, 7, 9 give 4-7-9, 7-9-4 and 9-4-7.
		for (int j = 0; j < 3; j++)
		{
			const Quarn::Vertex &a = vertices[indices[k + j]];
			const Quarn::Vertex &b = vertices[indices[k + (j + 1) % 3]];
			const Quarn::Vertex &c = vertices[indices[k + (j + 2) % 3]];
			PrimitiveVertex p;
			p.position = a.position;
			p.second = b.position;
			p.third = c.position;
			p.normal = a.normal;
			p.color = a.color;
			_primIndices.push_back((unsigned int)_primitives.size());
			_primitives.push_back(p);
		}
	}
}

void ShaderGetsPrimitives::extraVariables()
{
	unsigned int p = _owner->program();
	// OpenGL applies these locations when the program is linked, so they must be bound before that
	// and match enablePointers.
	glBindAttribLocation(p, 0, "position");
	glBindAttribLocation(p, 1, "second");
	glBindAttribLocation(p, 2, "third");
	glBindAttribLocation(p, 3, "normal");
	glBindAttribLocation(p, 4, "color");
}

void ShaderGetsPrimitives::setupExtraVariables()
{
	for (int i = 0; i < 5; i++)
	{
		glEnableVertexAttribArray(i);
	}
}

void ShaderGetsPrimitives::enablePointers()
{
	// Offsets follow the field order of PrimitiveVertex: four vec3 of 12 bytes put color at 48,
	// and its 16 bytes end the record at 64.
	const GLsizei stride = sizeof(PrimitiveVertex);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void *)0);
	checkErrors("binding vertices");
	glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void *)(12));
	checkErrors("binding second");
	glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, (void *)(24));
	checkErrors("binding third");
	glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, (void *)(36));
	checkErrors("binding normals");
	glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, (void *)(48));
	checkErrors("binding colors");
}

size_t ShaderGetsPrimitives::vSize()
{
	return _primitives.size() * sizeof(PrimitiveVertex);
}

const void *ShaderGetsPrimitives::vPointer()
{
	return _primitives.empty() ? nullptr : _primitives.data();
}

size_t ShaderGetsPrimitives::iSize()
{
	return _primIndices.size() * sizeof(unsigned int);
}

const void *ShaderGetsPrimitives::iPointer()
{
	return _primIndices.empty() ? nullptr : _primIndices.data();
}
