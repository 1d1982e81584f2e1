// Drawing of a Renderable: shaders, program, vertex arrays, uploads,
// uniforms and the draw call. Main thread only, except forceRender.
#include "toolkit/Renderable.h"

#include <iostream>
#include <map>
#include <mutex>

#include <GL/glew.h>
#include <glm/gtc/type_ptr.hpp>

#include "core/utils/FileReader.h"
#include "toolkit/Library.h"
#include "toolkit/QuarnGL.h"
#include "toolkit/ShaderGetsVertices.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

void Renderable::setVertexShaderFile(std::string file)
{
	setShaderFile(file, &_vString, &_vFile);
}

void Renderable::setFragmentShaderFile(std::string file)
{
	setShaderFile(file, &_fString, &_fFile);
}

namespace
{
	// Every box reads the same shader files, which do not change while the
	// program runs: each is read once. A file that cannot be read is not
	// kept, so it is tried (and reported) again.
	std::mutex sourcesMutex;
	std::map<std::string, std::string> sources;

	// The lock is not held while the file is read. Two threads may then both read the same file,
	// and the later one stores the same text again.
	std::string shader_source(const std::string &path)
	{
		{
			std::lock_guard<std::mutex> lock(sourcesMutex);
			auto it = sources.find(path);
			if (it != sources.end())
			{
				return it->second;
			}
		}
		std::string text = get_file_contents(path);
		std::lock_guard<std::mutex> lock(sourcesMutex);
		sources[path] = text;
		return text;
	}
}

// The name is kept as given, before correctFilename alters the path, because the library is later
// asked for programs by that name. If the file cannot be read, the earlier text stays in place.
void Renderable::setShaderFile(std::string file, std::string *text,
                               std::string *name)
{
	if (file.empty())
	{
		return;
	}

	*name = file;
	std::string path = file;
	Library::correctFilename(path);
	try
	{
		*text = shader_source(path);
	}
	catch (const std::exception &e)
	{
		Line() << "Could not open " << e.what();
	}
}

// Clearing _programFailed lets the next render try the new source even if the previous pair failed
// to build.
void Renderable::changeVertexShader(std::string source)
{
	_vString = source;
	deletePrograms();
	_programFailed = false;
}

void Renderable::changeFragmentShader(std::string source)
{
	_fString = source;
	deletePrograms();
	_programFailed = false;
}

// Gives the object a program from the library, taking the shader files from the delegate if there
// is one. _buffers must be set by then, since the drawing code uses it without a null test once a
// program exists.
void Renderable::initialisePrograms()
{
	if (_delegate != nullptr && _delegate != this)
	{
		setShaderFile(_delegate->_vFile, &_vString, &_vFile);
		setShaderFile(_delegate->_fFile, &_fString, &_fFile);
	}

	if (_program != 0 || _programFailed)
	{
		return;
	}

	bool existed = true;
	_program = Library::getLibrary()->getProgram(_vString, _vFile,
	                                             _fString, _fFile, existed);
	if (_program == 0)
	{
		_programFailed = true;
		return;
	}

	// A program that already existed is taken as it is; a new one gets its extra variables first
	// and is then checked.
	if (!existed)
	{
		_buffers->extraVariables();
		checkErrors("before check program");
		if (!Library::getLibrary()->checkProgram(_program))
		{
			// The library has already deleted and forgotten the program.
			_program = 0;
			_programFailed = true;
		}
	}
}

void Renderable::deletePrograms()
{
	if (_delegate != nullptr)
	{
		return;
	}
	if (_program != 0)
	{
		Library::getLibrary()->endProgram(_vFile, _fFile);
	}
	_program = 0;
}

// A disabled object hides its children too. An object whose program failed draws nothing itself,
// but its children are still drawn.
void Renderable::render(QuarnGL *gl)
{
	if (_disabled)
	{
		return;
	}

	_gl = gl;
	if (_program == 0)
	{
		initialisePrograms();
	}

	runProgram();

	// Going by index and rereading the size keeps the loop valid if a child adds objects while it
	// renders.
	for (size_t i = 0; i < _objects.size(); i++)
	{
		if (_objects[i] != nullptr)
		{
			_objects[i]->render(_gl);
		}
	}
}

void Renderable::runProgram()
{
	if (_program == 0)
	{
		return;
	}

	if (_delegate != nullptr)
	{
		// Set before the delegate's extraUniforms runs below, so that uniforms it looks up through
		// _program belong to the program in use.
		_delegate->_program = _program;
	}

	glUseProgram(_program);
	checkErrors("use program");

	rebindVBOBuffers();
	checkErrors("rebinding program");

	glm::mat4 surfaceModel(1.f), surfaceProj(1.f);
	if (_gl != nullptr)
	{
		surfaceModel = _gl->modelMatrix();
		surfaceProj = _gl->projectionMatrix();
	}

	// With column vectors the surface's matrix applies to a vertex first and the object's own
	// matrix second. A shader without this uniform gives location -1, which OpenGL silently
	// ignores.
	_glModel = _model * surfaceModel;
	GLint loc = glGetUniformLocation(_program, "model");
	glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(_glModel));
	checkErrors("rebinding model");

	_proj = surfaceProj;
	loc = glGetUniformLocation(_program, "projection");
	glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(_proj));
	checkErrors("rebinding projection");

	if (_delegate != nullptr && _delegate != this)
	{
		_delegate->extraUniforms();
	}

	slabbing();

	// Runs after the delegate's uniforms, so where both set the same one, this object's value
	// wins.
	extraUniforms();
	checkErrors("rebinding extras");

	if (hasTexture())
	{
		bindTextures();
	}

	if (_buffers->buffered())
	{
		std::lock_guard<std::mutex> lock(_bufferMutex);
		checkErrors("before drawing elements");
		// As many indices as were uploaded: a worker may be adding more.
		drawElements(_buffers->uploadedIndices());
		if (checkErrors("drawing elements"))
		{
			Line() << _indices.size() << " + "
			       << _buffers->iSize() / 4 << " " << "... "
			       << _name;
		}
	}

	glUseProgram(0);
	glBindVertexArray(0);
	checkErrors("vbo buffer unbinding");
}

void Renderable::drawElements(size_t uploaded)
{
	// The null pointer is an offset of 0 into the index buffer held by the bound vertex array.
	glDrawElements(_renderType, (GLsizei)uploaded, GL_UNSIGNED_INT, nullptr);
}

// The sampler is given unit 0, the unit the texture was just bound to. The program must be in use,
// as it is when runProgram calls this.
void Renderable::bindTextures()
{
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, _texid);
	GLint loc = glGetUniformLocation(_program, "pic_tex");
	glUniform1i(loc, 0);
}

void Renderable::slabbing()
{
	// Uniform values stay in a program between draws, and objects can share a program. The default
	// is therefore sent as well, or the slab of the previous object would carry over.
	float nearSlab = -2, farSlab = -2;
	if (_gl != nullptr && _usesProjection)
	{
		nearSlab = _gl->nearSlab();
		farSlab = _gl->farSlab();
	}

	GLint loc = glGetUniformLocation(_program, "near_slab");
	if (loc >= 0)
	{
		glUniform1f(loc, nearSlab);
	}
	loc = glGetUniformLocation(_program, "far_slab");
	if (loc >= 0)
	{
		glUniform1f(loc, farSlab);
	}
}

// Marks arrays for upload without touching OpenGL; vaoForContext uploads them at a later draw.
// Children come first, so an object without buffers still passes the request on.
void Renderable::forceRender(bool vertices, bool indices)
{
	for (Renderable *child : _objects)
	{
		if (child != nullptr)
		{
			child->forceRender(vertices, indices);
		}
	}

	if (_buffers == nullptr)
	{
		return;
	}
	/* The buffer maps are only changed on the main thread, which is also
	 * the only one to read them here without racing a change. */
	if (!Window::onMainThread())
	{
		if (vertices)
		{
			_rebufferVertices = true;
		}
		if (indices)
		{
			_rebufferIndices = true;
		}
		return;
	}

	// Before the first upload no mark is needed, as making the buffers takes the arrays as they
	// then are.
	if (_buffers->buffered())
	{
		if (vertices)
		{
			_rebufferVertices = true;
		}
		if (indices)
		{
			_rebufferIndices = true;
		}
	}
}

// Uploads at once where forceRender waits for a draw. It needs a current context and takes no
// lock, so no other thread may be editing the arrays.
void Renderable::rebufferVertexData()
{
	if (_buffers == nullptr)
	{
		return;
	}
	_buffers->rebufferVertexData();
	markSurfaceChanged();
}

void Renderable::rebufferIndexData()
{
	if (_buffers == nullptr)
	{
		return;
	}
	_buffers->rebufferIndexData();
	markSurfaceChanged();
}

void Renderable::setupVBOBuffers()
{
	if (_buffers->setupVBOBuffers())
	{
		markSurfaceChanged();
	}
}

void Renderable::rebindVBOBuffers()
{
	unsigned int v = vaoForContext();
	glBindVertexArray(v);
	if (checkErrors("vertex array rebinding"))
	{
		Line() << "Vao: " << v;
	}
	checkErrors("vertex array attribute reenabling");

	// Covers a program that has a vertex array while the buffers themselves are still to be made.
	// The mutexes are taken in the same order as in vaoForContext, buffer then vertex, so that the
	// two cannot deadlock.
	if (!_buffers->buffered())
	{
		// Buffers are made now; the arrays must not change meanwhile.
		std::lock_guard<std::mutex> buffer(_bufferMutex);
		std::lock_guard<std::mutex> vertex(_vertexMutex);
		_rebufferVertices = false;
		_rebufferIndices = false;
		setupVBOBuffers();
		if (_buffers->buffered())
		{
			markSurfaceChanged();
		}
		// Making the buffers unbinds the vertex array; this draw needs it.
		glBindVertexArray(v);
	}
}

unsigned int Renderable::currentVao() const
{
	// Uses find because the index operator would insert an entry, and vaoForContext would then
	// take that program as already set up.
	auto it = _vaos.find(_program);
	return (it == _vaos.end()) ? 0 : it->second;
}

// Returns the vertex array of the current program, making it at first use and doing uploads that
// forceRender asked for. Arrays are kept per program, since attribute locations can differ between
// programs.
unsigned int Renderable::vaoForContext()
{
	auto it = _vaos.find(_program);
	if (it != _vaos.end())
	{
		if (!_rebufferVertices && !_rebufferIndices)
		{
			return it->second;
		}

		/* A thread editing the arrays, or a draw in progress, only delays
		 * the upload to a later frame. */
		std::unique_lock<std::mutex> buffer(_bufferMutex, std::try_to_lock);
		if (!buffer.owns_lock())
		{
			return it->second;
		}
		std::unique_lock<std::mutex> vertex(_vertexMutex, std::try_to_lock);
		if (!vertex.owns_lock())
		{
			return it->second;
		}

		if (_rebufferVertices)
		{
			_buffers->rebufferVertexData();
			markSurfaceChanged();
			_rebufferVertices = false;
		}
		if (_rebufferIndices)
		{
			_buffers->rebufferIndexData();
			markSurfaceChanged();
			_rebufferIndices = false;
		}
		return it->second;
	}

	std::lock_guard<std::mutex> buffer(_bufferMutex);
	std::lock_guard<std::mutex> vertex(_vertexMutex);
	GLuint vao = 0;
	glGenVertexArrays(1, &vao);
	// Stored before the buffers are set up: the nested call must find this entry, or it would wait
	// for mutexes this thread already holds.
	_vaos[_program] = vao;
	// The strategy asks for this array again; it now takes the fast path.
	_rebufferVertices = false;
	_rebufferIndices = false;
	if (_buffers->setupVBOBuffers())
	{
		markSurfaceChanged();
	}
	return vao;
}

void Renderable::unbindVBOBuffers()
{
	glBindVertexArray(0);
	checkErrors("vbo buffer unbinding");
}

// Removes the array of the current program and does nothing once _program is 0.
void Renderable::deleteVBOBuffers()
{
	if (_program == 0)
	{
		return;
	}
	auto it = _vaos.find(_program);
	if (it == _vaos.end())
	{
		return;
	}
	GLuint vao = it->second;
	glDeleteVertexArrays(1, &vao);
	_vaos.erase(it);
}

void Renderable::setImage(std::string file, bool wrap)
{
	_texid = Library::getLibrary()->getTexture(file, nullptr, nullptr, wrap);
	_imageFile = file;
}

void Renderable::deleteTextures()
{
	Library::getLibrary()->dropTexture(_texid);
	_texid = 0;
}

bool Renderable::hasTexture() const
{
	// _forceTexture makes bindTextures run even with id 0, for an object that binds a texture of
	// its own there.
	return _texid != 0 || _forceTexture;
}

void Renderable::setUsesProjection(bool on)
{
	_usesProjection = on;
	if (!on)
	{
		_glModel = glm::mat4(1.f);
		_proj = glm::mat4(1.f);
	}
}

glm::mat4 Renderable::model()
{
	// The flag is tested here as well because runProgram refills _glModel at each draw, whether or
	// not the object uses the projection.
	return _usesProjection ? _glModel : glm::mat4(1.f);
}

glm::mat4 Renderable::projection()
{
	return _usesProjection ? _proj : glm::mat4(1.f);
}

// Works from the surface's present matrix and ignores _usesProjection, while model returns the
// matrix of the last draw.
glm::mat4 Renderable::getModel()
{
	glm::mat4 surfaceModel(1.f);
	if (_gl != nullptr)
	{
		surfaceModel = _gl->modelMatrix();
	}
	return _model * surfaceModel;
}

// Writes each triangle twice, which read as pairs gives its three edges: 5, 6, 7 becomes 5-6, 7-5,
// 6-7. The early return stops a second call from doubling the list again. Only the list in memory
// changes, so the indices must be uploaded afterwards.
void Renderable::changeToLines()
{
	if (_renderType == GL_LINES)
	{
		return;
	}
	_renderType = GL_LINES;
	std::vector<unsigned int> copy = _indices;
	_indices.clear();
	// Adding to i rather than subtracting from the unsigned size keeps an empty list from wrapping
	// round; an incomplete last triangle is dropped.
	for (size_t i = 0; i + 2 < copy.size(); i += 3)
	{
		for (int rep = 0; rep < 2; rep++)
		{
			_indices.push_back(copy[i]);
			_indices.push_back(copy[i + 1]);
			_indices.push_back(copy[i + 2]);
		}
	}
}

// Undoes changeToLines by keeping the first three of every six indices, so it expects a list in
// that doubled form.
void Renderable::changeToTriangles()
{
	if (_renderType == GL_TRIANGLES)
	{
		return;
	}
	_renderType = GL_TRIANGLES;
	std::vector<unsigned int> copy = _indices;
	_indices.clear();
	for (size_t i = 0; i + 5 < copy.size(); i += 6)
	{
		_indices.push_back(copy[i]);
		_indices.push_back(copy[i + 1]);
		_indices.push_back(copy[i + 2]);
	}
}
