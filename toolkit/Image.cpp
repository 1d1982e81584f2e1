#include "toolkit/Image.h"

#include <cmath>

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
	makeQuad();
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
}
