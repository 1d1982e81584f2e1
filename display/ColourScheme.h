// A colour gradient: fixed points sorted by value, linear interpolation
// between neighbours, and a bar that shows the gradient. Four gradients
// are built in. colour() and limits() may be called from any thread once
// the points are set; everything else is main thread only.
#ifndef KELVO_DISPLAY_COLOURSCHEME_H
#define KELVO_DISPLAY_COLOURSCHEME_H

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "toolkit/Image.h"

enum Scheme : int32_t
{
	BlueOrange = 0,
	OrangeWhitePurple = 1,
	Heat = 2,
	Cluster4x = 3,
};

struct FixedPoint
{
	float value = 0;
	glm::vec4 colour = glm::vec4(0.f);
	float second = 0;
};

class ColourScheme : public Image
{
public:
	ColourScheme();
	ColourScheme(Scheme scheme, bool vertical);
	virtual ~ColourScheme() {}

	void addFixedPoint(float value, glm::vec4 colour, float second = 0);
	// Builds the bar; needs at least two points.
	void setup();
	glm::vec4 colour(float value) const;
	void limits(float &low, float &high) const;
	bool sanitisePoints() const
	{
		return _points.size() >= 2;
	}

	const std::vector<FixedPoint> &points() const
	{
		return _points;
	}

	Scheme scheme() const
	{
		return _scheme;
	}

	bool isVertical() const
	{
		return _vertical;
	}
private:
	void addSchemePoints();

	bool _vertical = false;
	std::vector<FixedPoint> _points;
	Scheme _scheme = BlueOrange;
};

// a + t (b - a), component by component.
glm::vec4 colour_between(glm::vec4 a, glm::vec4 b, float t);
// A proportion from [0, 1] to [-1, 1], in place; returns the new value.
float stretch_p(float &p);

#endif
