// A box over the whole window that puts a surface's offscreen picture on
// screen. A post-processing quad's mode chooses what its shader does (blur,
// glow, or the picture as it is); any other quad shows the picture as it is.
#ifndef KELVO_TOOLKIT_QUAD_H
#define KELVO_TOOLKIT_QUAD_H

#include <vector>

#include <glm/glm.hpp>

#include "toolkit/Box.h"

class QuarnGL;

class Quad : public Box
{
public:
	explicit Quad(bool postProcessing = true);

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

	// What the plain quad shows where the picture is clear.
	void setBackground(glm::vec4 const &colour)
	{
		_background = colour;
	}
private:
	std::vector<unsigned int> _textures;
	glm::vec4 _background = glm::vec4(1.f);
	int _mode = 0;
};

#endif
