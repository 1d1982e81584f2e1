/*
 * Feeds a surface's offscreen textures to a window-sized box. prepareTextures() fills the list
 * once the targets exist, the surface may then replace entries, and extraUniforms() binds the
 * first two for the shader.
 */
#include "toolkit/Quad.h"

#include <GL/glew.h>

#include "toolkit/QuarnGL.h"

Quad::Quad(bool postProcessing)
{
	addQuad(0);
	setVertexShaderFile("assets/shaders/quad.vsh");
	setFragmentShaderFile(postProcessing ? "assets/shaders/quad.fsh"
	                                     : "assets/shaders/quad_show.fsh");
	for (Quarn::Vertex &v : _vertices)
	{
		// Turns the picture's vertical texture coordinate over: 0 becomes 1 and 1 becomes 0.
		v.tex[1] = 1 - v.tex[1];
	}
	_name = "Quad";
	// Samples its own list of textures, so it needs texture coordinates.
	_forceTexture = true;
}

void Quad::prepareTextures(QuarnGL *surface)
{
	if (_texid != 0)
	{
		return;
	}
	// Depth comes first, then the targets in order, so target i sits at entry i + 1; QuarnGL
	// afterwards puts the colour target in entry 0.
	_textures.clear();
	_textures.push_back(surface->depthTexture());
	for (unsigned int i = 0; i < surface->attachmentCount(); i++)
	{
		_textures.push_back(surface->target(i));
	}
}

void Quad::extraUniforms()
{
	// Needs no check: OpenGL ignores a uniform set at location -1.
	GLint loc = glGetUniformLocation(_program, "mode");
	glUniform1i(loc, _mode);

	loc = glGetUniformLocation(_program, "background");
	if (loc >= 0)
	{
		glUniform4f(loc, _background.r, _background.g, _background.b,
		            _background.a);
	}

	loc = glGetUniformLocation(_program, "pic_tex");
	if (loc >= 0 && !_textures.empty())
	{
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, _textures[0]);
		glUniform1i(loc, 0);
	}

	loc = glGetUniformLocation(_program, "bright_tex");
	if (loc >= 0 && _textures.size() > 1)
	{
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_2D, _textures[1]);
		glUniform1i(loc, 1);
		// Unit 0 is made active again so that later texture calls do not land on unit 1.
		glActiveTexture(GL_TEXTURE0);
	}
}

void Quad::render(QuarnGL *gl)
{
	Renderable::render(gl);
}
