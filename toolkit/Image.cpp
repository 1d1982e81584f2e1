#include "toolkit/Image.h"

#include <cmath>

#include <GL/glew.h>

#include "toolkit/Library.h"
#include "toolkit/Window.h"

Image::Image(std::string filename)
{
	_texid = Library::getLibrary()->getTexture(filename, &_width, &_height,
	                                           false);
	_imageFile = filename;
	setVertexShaderFile("assets/shaders/box.vsh");
	setFragmentShaderFile("assets/shaders/box.fsh");
	_name = "Image: " + filename;
	checkOpaque();
	makeQuad();
}

void Image::checkOpaque()
{
	_opaque = false;
	if (_texid == 0)
	{
		return;
	}
	GLint alpha = 1;
	glBindTexture(GL_TEXTURE_2D, _texid);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
	glBindTexture(GL_TEXTURE_2D, 0);
	_opaque = (alpha == 0);
}

void Image::render(QuarnGL *gl)
{
	/* A picture without alpha that is not faded covers what lies under
	 * it, as blending would give: drawn without blending, the software
	 * rasteriser does not read the target first (the background's whole
	 * window every frame). */
	bool opaque = _opaque && _objects.empty();
	for (const Quarn::Vertex &v : _vertices)
	{
		opaque = opaque && v.color[3] >= 0;
	}
	if (!opaque)
	{
		Box::render(gl);
		return;
	}
	glDisable(GL_BLEND);
	Box::render(gl);
	glEnable(GL_BLEND);
}

void Image::makeQuad()
{
	Box::makeQuad();
	double a = (double)Window::_height / (double)Window::_width;
	if (a != a || !std::isfinite(a))
	{
		a = 1;
	}
	// A picture that failed to load has no proportions: a flat quad.
	double ratio = (_width > 0) ? (double)_height / (double)_width : 0;
	rescale(a, ratio);
}

void Image::changeImage(std::string filename)
{
	if (_texid != 0)
	{
		Library::getLibrary()->dropTexture(_texid);
		_texid = 0;
	}
	_texid = Library::getLibrary()->getTexture(filename, &_width, &_height,
	                                           false);
	_imageFile = filename;
	_name = "Image: " + filename;
	checkOpaque();
}
