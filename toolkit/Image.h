// A box showing a picture file at the picture's own proportions.
#ifndef KELVO_TOOLKIT_IMAGE_H
#define KELVO_TOOLKIT_IMAGE_H

#include <string>

#include "toolkit/Box.h"

class Image : public virtual Box
{
public:
	Image(std::string filename);

	virtual void makeQuad();
	virtual void render(QuarnGL *gl);
	void changeImage(std::string filename);

	int pictureWidth() const
	{
		return _width;
	}

	int pictureHeight() const
	{
		return _height;
	}
private:
	void checkOpaque();

	int _width = 0;
	int _height = 0;
	// The picture has no alpha channel.
	bool _opaque = false;
};

#endif
