// Offscreen targets of the drawing surface: colour, integer index and glow
// attachments, the blur pair, the composite quad and index read-back.
#include "toolkit/QuarnGL.h"

#include <iostream>
#include <stdexcept>

#include <GL/glew.h>

#include "toolkit/Quad.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

void checkFrameBuffers()
{
	GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	if (status == GL_FRAMEBUFFER_COMPLETE)
	{
		return;
	}

	std::string reason;
	switch (status)
	{
		case GL_FRAMEBUFFER_UNDEFINED:
		reason = "buffer undefined";
		break;
		case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
		reason = "incomplete attachment";
		break;
		case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
		reason = "incomplete missing attachment";
		break;
		case GL_FRAMEBUFFER_UNSUPPORTED:
		reason = "unsupported format combo";
		break;
		case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
		reason = "incomplete multisample";
		break;
		default:
		reason = "Something else " + std::to_string(status);
		break;
	}
	Line() << "Incomplete frame buffer";
	Line() << reason;
	throw std::runtime_error("Incomplete frame buffer: " + reason);
}

void QuarnGL::deleteTargets()
{
	if (Window::_context == nullptr)
	{
		return;
	}
	if (_sceneFbo != 0)
	{
		glDeleteFramebuffers(1, &_sceneFbo);
		glDeleteTextures(_attachmentCount, _targets);
		glDeleteTextures(1, &_depthTexture);
	}
	if (_pingPongFbo[0] != 0)
	{
		glDeleteFramebuffers(2, _pingPongFbo);
		glDeleteTextures(2, _pingPongTex);
	}
	delete _quad;
	_quad = nullptr;
	_sceneFbo = 0;
	_depthTexture = 0;
	_targets[0] = _targets[1] = _targets[2] = 0;
	_pingPongFbo[0] = _pingPongFbo[1] = 0;
	_pingPongTex[0] = _pingPongTex[1] = 0;
	_attachmentCount = 0;
	_indexBuffer.clear();
	_indexStale = false;
}

void QuarnGL::prepareDepthColourIndex(bool glow)
{
	_pixelWidth = Window::_width;
	_pixelHeight = Window::_height;

	glGenFramebuffers(1, &_sceneFbo);
	glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
	_attachmentCount = glow ? 3 : 2;
	glGenTextures(_attachmentCount, _targets);
	glGenTextures(1, &_depthTexture);

	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, _depthTexture);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, _pixelWidth,
	             _pixelHeight, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
	                       GL_TEXTURE_2D, _depthTexture, 0);

	for (unsigned int i = 0; i < _attachmentCount; i++)
	{
		glActiveTexture(GL_TEXTURE1 + i);
		glBindTexture(GL_TEXTURE_2D, _targets[i]);
		checkErrors("Binding texture");
		if (i == 1)
		{
			glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, _pixelWidth,
			             _pixelHeight, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
			             nullptr);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		}
		else
		{
			/* Without post-processing the picture only goes to the window,
			 * which keeps eight bits a channel: a target of that kind
			 * costs the software rasteriser a quarter of the memory
			 * traffic of a float one, and is shown pixel for pixel. */
			GLint filter = glow ? GL_LINEAR : GL_NEAREST;
			if (glow)
			{
				glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, _pixelWidth,
				             _pixelHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
			}
			else
			{
				glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _pixelWidth,
				             _pixelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
				             nullptr);
			}
			checkErrors("glTexImage2D");
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
		}
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i,
		                       GL_TEXTURE_2D, _targets[i], 0);
	}
	glActiveTexture(GL_TEXTURE0);

	GLenum buffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
	                     GL_COLOR_ATTACHMENT2};
	glDrawBuffers(_attachmentCount, buffers);
	try
	{
		checkFrameBuffers();
	}
	catch (...)
	{
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		throw;
	}
	glBindFramebuffer(GL_FRAMEBUFFER, 0);

	delete _quad;
	_quad = new Quad(false);
	_quad->prepareTextures(this);
	_quad->textures()[0] = _targets[0];
}

void QuarnGL::preparePingPongBuffers()
{
	prepareDepthColourIndex(true);

	glGenFramebuffers(2, _pingPongFbo);
	glGenTextures(2, _pingPongTex);
	for (int i = 0; i < 2; i++)
	{
		glBindFramebuffer(GL_FRAMEBUFFER, _pingPongFbo[i]);
		glBindTexture(GL_TEXTURE_2D, _pingPongTex[i]);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, Window::_width,
		             Window::_height, 0, GL_RGBA, GL_FLOAT, nullptr);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
		                       GL_TEXTURE_2D, _pingPongTex[i], 0);
		checkFrameBuffers();
	}
	glBindFramebuffer(GL_FRAMEBUFFER, 0);

	delete _quad;
	_quad = new Quad();
	_quad->prepareTextures(this);
	_quad->textures()[0] = _targets[0];
}

void QuarnGL::resizeTargets()
{
	/* Targets made at the old size would stretch the picture and put
	 * picking in the wrong place: they are made again at the new size. */
	if (_sceneFbo == 0)
	{
		return;
	}
	if (_pixelWidth == Window::_width && _pixelHeight == Window::_height)
	{
		return;
	}
	bool glow = (_attachmentCount == 3);
	bool pingPong = (_pingPongFbo[0] != 0);
	deleteTargets();
	if (pingPong)
	{
		preparePingPongBuffers();
	}
	else
	{
		prepareDepthColourIndex(glow);
	}
	_viewChanged = true;
}

void QuarnGL::specialQuadRender()
{
	_quad->textures()[0] = _targets[0];
	int h = 0;
	for (int pass = 0; pass < 16; pass++)
	{
		glBindFramebuffer(GL_FRAMEBUFFER, _pingPongFbo[h]);
		_quad->setMode(h);
		unsigned int second = (pass == 0) ? _targets[2] : _pingPongTex[1 - h];
		if (_quad->textures().size() < 2)
		{
			_quad->textures().resize(2);
		}
		_quad->textures()[1] = second;
		glClearColor(_bgColour[0], _bgColour[1], _bgColour[2], _bgColour[3]);
		glClear(GL_COLOR_BUFFER_BIT);
		_quad->render(this);
		h = 1 - h;
	}
	_quad->setMode(2);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	_quad->textures()[1] = _pingPongTex[1 - h];
}

void QuarnGL::grabIndexBuffer()
{
	if (_sceneFbo == 0)
	{
		return;
	}
	checkErrors("before read pixels");
	// Made at the first read: a scene nobody picks in never fills it.
	_indexBuffer.resize((size_t)_pixelWidth * _pixelHeight);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _sceneFbo);
	glReadBuffer(GL_COLOR_ATTACHMENT1);
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	glReadPixels(0, 0, _pixelWidth, _pixelHeight, GL_RED_INTEGER,
	             GL_UNSIGNED_INT, _indexBuffer.data());
	checkErrors("read pixels");
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	glReadBuffer(GL_BACK);
}

void QuarnGL::renderQuad()
{
	if (_quad != nullptr && _pingPongFbo[0] == 0)
	{
		/* The plain quad lays the picture over the background itself and
		 * covers the whole window: no clear and no blending, which the
		 * software rasteriser would otherwise spend two passes on. */
		_quad->setBackground(glm::vec4(_bgColour[0], _bgColour[1],
		                               _bgColour[2], _bgColour[3]));
		glDisable(GL_BLEND);
		_quad->render(this);
		glEnable(GL_BLEND);
		return;
	}
	glClearColor(_bgColour[0], _bgColour[1], _bgColour[2], _bgColour[3]);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	if (_quad != nullptr)
	{
		_quad->render(this);
	}
}

void QuarnGL::compositeTargets()
{
	// Read back when a pick asks: most frames nobody does, and reading
	// makes the frame wait for the whole scene to be drawn first.
	_indexStale = true;
	if (_pingPongFbo[0] != 0)
	{
		specialQuadRender();
		_quad->setMode(2);
	}
	else
	{
		_quad->setMode(3);
	}
	renderQuad();
}
