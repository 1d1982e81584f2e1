// A box over the whole window that puts a surface's offscreen picture on
// screen; its mode chooses what the quad shader does.
#ifndef KELVO_TOOLKIT_QUAD_H
#define KELVO_TOOLKIT_QUAD_H

#include <vector>

#include "toolkit/Box.h"

class QuarnGL;

class Quad : public Box
{
public:
	Quad();

	virtual void render(QuarnGL *gl);
	virtual void extraUniforms();
	virtual void bindTextures() {}

	void prepareTextures(QuarnGL *surface);

	std::vector<unsigned int> &textures()
	{
		return _textures;
	}

	void setMode(int mode)
	{
		_mode = mode;
	}

	int mode() const
	{
		return _mode;
	}
private:
	std::vector<unsigned int> _textures;
	int _mode = 0;
};

#endif
