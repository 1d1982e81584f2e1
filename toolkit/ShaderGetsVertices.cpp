/*
 * Keeps one vertex buffer and one index buffer in OpenGL for each shader program the owner is
 * uploaded under. setupVBOBuffers makes the pair inside the owner's current vertex array; the
 * rebuffer methods refill it, or fall back to setup when the program has no buffer yet. Sizes and
 * pointers are read from the owner's arrays at each upload. An OpenGL context must be current for
 * uploads and for the destructor.
 */
#include "toolkit/ShaderGetsVertices.h"

#include <GL/glew.h>

#include "toolkit/Renderable.h"
#include "toolkit/Window.h"

ShaderGetsVertices::ShaderGetsVertices(Renderable *owner) : _owner(owner)
{
}

ShaderGetsVertices::~ShaderGetsVertices()
{
	for (auto &p : _vbos)
	{
		GLuint b = p.second;
		glDeleteBuffers(1, &b);
	}
	for (auto &p : _ibos)
	{
		GLuint b = p.second;
		glDeleteBuffers(1, &b);
	}
	_vbos.clear();
	_ibos.clear();
}

bool ShaderGetsVertices::buffered()
{
	unsigned int program = _owner->program();
	return _vbos.count(program) && _ibos.count(program);
}

// Can differ from the owner's index array once that changes, until rebufferIndexData runs; 0
// before the first upload.
size_t ShaderGetsVertices::uploadedIndices()
{
	unsigned int program = _owner->program();
	return _indexCounts.count(program) ? _indexCounts.at(program) : 0;
}

// True only when a new pair was made. False covers both a program already buffered and one that
// can't be yet: no program, no vertex array or an empty array.
bool ShaderGetsVertices::setupVBOBuffers()
{
	if (buffered())
	{
		return false;
	}

	prepareBuffers();

	unsigned int program = _owner->program();
	if (program == 0 || vPointer() == nullptr || iPointer() == nullptr)
	{
		return false;
	}

	unsigned int v = _owner->currentVao();
	if (v == 0)
	{
		return false;
	}

	// Bound first because the vertex array records the attribute setup and the index buffer
	// binding made below.
	glBindVertexArray(v);
	GLuint vbo = 0;
	glGenBuffers(1, &vbo);
	glBindBuffer(GL_ARRAY_BUFFER, vbo);
	checkErrors("binding array buffer");

	setupExtraVariables();
	// glVertexAttribPointer captures the array buffer bound at the call, so vbo must be bound by
	// now; its data may follow later.
	enablePointers();
	checkErrors("binding attributes");

	glBufferData(GL_ARRAY_BUFFER, vSize(), vPointer(), GL_STATIC_DRAW);
	checkErrors("vbo buffering");

	GLuint ibo = 0;
	glGenBuffers(1, &ibo);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
	checkErrors("index array binding");
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, iSize(), iPointer(), GL_STATIC_DRAW);
	checkErrors("index array buffering");

	glBindVertexArray(0);

	// Recorded last, so an early return leaves no half-made pair for buffered() to find.
	_vbos[program] = vbo;
	_ibos[program] = ibo;
	_indexCounts[program] = iSize() / sizeof(unsigned int);
	return true;
}

void ShaderGetsVertices::extraVariables()
{
	unsigned int p = _owner->program();
	// Locations take effect at the program's next link, so this has to run before linking. The
	// numbers must match those in enablePointers.
	glBindAttribLocation(p, 0, "position");
	glBindAttribLocation(p, 1, "normal");
	glBindAttribLocation(p, 2, "color");
	glBindAttribLocation(p, 3, "extra");
	glBindAttribLocation(p, 4, "tex");
}

void ShaderGetsVertices::setupExtraVariables()
{
	glEnableVertexAttribArray(0);
	glEnableVertexAttribArray(1);
	glEnableVertexAttribArray(2);
	glEnableVertexAttribArray(3);
	if (_owner->hasTexture())
	{
		glEnableVertexAttribArray(4);
	}
}

void ShaderGetsVertices::enablePointers()
{
	const GLsizei stride = sizeof(Quarn::Vertex);
	// Offsets are running byte totals within Quarn::Vertex: 3 floats end at 12, 3 more at 24, 4 at
	// 40, 4 at 56, then 2 for the texture. Reordering or resizing its fields means changing these
	// too.
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void *)0);
	checkErrors("binding vertices");
	glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void *)(12));
	checkErrors("binding indices");
	glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (void *)(24));
	glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (void *)(40));
	if (_owner->hasTexture())
	{
		glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, (void *)(56));
		checkErrors("rebinding texture attributes");
	}
}

void ShaderGetsVertices::rebufferVertexData()
{
	unsigned int program = _owner->program();
	if (_vbos.count(program) == 0)
	{
		setupVBOBuffers();
		return;
	}

	prepareBuffers();
	glBindBuffer(GL_ARRAY_BUFFER, _vbos.at(program));
	// Same buffer name with fresh storage, so the vertex count may change while the attribute
	// pointers stay valid.
	glBufferData(GL_ARRAY_BUFFER, vSize(), vPointer(), GL_STATIC_DRAW);
	checkErrors("vertex array rebuffering");
}

void ShaderGetsVertices::rebufferIndexData()
{
	unsigned int program = _owner->program();
	if (_ibos.count(program) == 0)
	{
		setupVBOBuffers();
		return;
	}

	/* The index buffer is recorded in the vertex array: bind that first so
	 * the binding of whatever array is current is left alone. */
	GLint previous = 0;
	glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
	glBindVertexArray(_owner->currentVao());
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibos.at(program));
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, iSize(), iPointer(), GL_STATIC_DRAW);
	checkErrors("index array rebuffering");
	glBindVertexArray(previous);
	_indexCounts[program] = iSize() / sizeof(unsigned int);
}

size_t ShaderGetsVertices::vSize()
{
	return _owner->vertices().size() * sizeof(Quarn::Vertex);
}

const void *ShaderGetsVertices::vPointer()
{
	const std::vector<Quarn::Vertex> &v = _owner->vertices();
	return v.empty() ? nullptr : v.data();
}

size_t ShaderGetsVertices::iSize()
{
	return _owner->indices().size() * sizeof(unsigned int);
}

const void *ShaderGetsVertices::iPointer()
{
	const std::vector<unsigned int> &i = _owner->indices();
	return i.empty() ? nullptr : i.data();
}
