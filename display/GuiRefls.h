// Diffraction data as a cloud of point sprites in reciprocal space: one
// point per reflection of a grid, at ten times its reciprocal-lattice
// position, coloured by how far its amplitude lies from the average (black
// at the average, through blue and white to red, orange and yellow).
// Drawn over whatever came before it. Main thread only.
#ifndef KELVO_DISPLAY_GUIREFLS_H
#define KELVO_DISPLAY_GUIREFLS_H

#include <glm/glm.hpp>

#include "toolkit/SimplePolygon.h"

class Diffraction;

class GuiRefls : public SimplePolygon
{
public:
	GuiRefls();

	void populateFromDiffraction(Diffraction *data);
	virtual void extraUniforms();
	virtual void render(QuarnGL *gl);

	void setSlice(float slice)
	{
		_slice = slice;
	}

	float slice() const
	{
		return _slice;
	}

	float pointSize() const
	{
		return _size;
	}
private:
	float _slice = -1;
	float _size = 10;
};

// Colour (components 0-1, alpha 1) of a reflection whose amplitude is ratio
// times the average.
glm::vec4 reflection_colour(float ratio);

#endif
