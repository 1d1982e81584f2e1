#include "toolkit/ImageButton.h"

#include <cmath>

ImageButton::ImageButton(std::string filename, ButtonResponder *responder)
: Image(filename), Button(responder)
{
}

ImageButton *ImageButton::arrow(float degrees, ButtonResponder *responder,
                                std::string filename)
{
	ImageButton *b = new ImageButton(filename, responder);
	b->rescale(0.1, 0.03);
	double a = degrees * M_PI / 180.0;
	glm::mat3 m(1.f);
	// (x, y) -> (x cos a + y sin a, -x sin a + y cos a); glm is column-major.
	m[0][0] = (float)cos(a);
	m[1][0] = (float)sin(a);
	m[0][1] = (float)-sin(a);
	m[1][1] = (float)cos(a);
	b->rotateRoundCentre(m);
	return b;
}
