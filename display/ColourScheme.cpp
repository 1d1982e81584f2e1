/*
 * Keeps a list of coloured points sorted by value and uses it in two ways: setup turns it into a
 * textured bar, and colour interpolates it for a single number. A named scheme fills the list and
 * builds the bar in its constructor, while the default constructor leaves both empty. Adding a
 * point does not rebuild the bar, so setup has to be called after the last one; colour and limits
 * see the new point at once.
 */
#include "display/ColourScheme.h"

#include <algorithm>
#include <cmath>

#include "core/files/Environment.h"

namespace
{
	const char *multiplyShader = "assets/shaders/multiply.fsh";

	bool value_below(const FixedPoint &a, const FixedPoint &b)
	{
		return a.value < b.value;
	}
}

glm::vec4 colour_between(glm::vec4 a, glm::vec4 b, float t)
{
	return a + t * (b - a);
}

float stretch_p(float &p)
{
	// Changes the caller's p as well as returning it: 0..1 becomes -1..1, so 0.75 turns into 0.5.
	p = 2 * p - 1;
	return p;
}

ColourScheme::ColourScheme() : Image("assets/images/colour_scheme.png")
{
	setFragmentShaderFile(multiplyShader);
	setName("Colour scheme");
	// The picture's quad is no bar: an empty scheme draws nothing.
	clearVertices();
}

ColourScheme::ColourScheme(Scheme scheme, bool vertical)
: Image(Environment::environment().colourSchemeImage),
  _vertical(vertical), _scheme(scheme)
{
	setFragmentShaderFile(multiplyShader);
	setName("Colour scheme");
	clearVertices();
	addSchemePoints();
	setup();
}

void ColourScheme::addSchemePoints()
{
	switch (_scheme)
	{
		case BlueOrange:
		addFixedPoint(0, glm::vec4(0.32, 0.52, 0.92, 1));
		addFixedPoint(0.5, glm::vec4(0.6, 0, 0.09, 1));
		addFixedPoint(1, glm::vec4(0.86, 0.63, 0.13, 1));
		break;

		case OrangeWhitePurple:
		addFixedPoint(0, glm::vec4(0.73, 0.44, 0.09, 1));
		addFixedPoint(0.5, glm::vec4(1, 1, 1, 1));
		addFixedPoint(1, glm::vec4(0.44, 0.18, 0.53, 1));
		break;

		case Heat:
		addFixedPoint(0, glm::vec4(0, 0, 0, 1), 0);
		addFixedPoint(0.1, glm::vec4(0.05, 0.05, 0.05, 1), 0.3);
		addFixedPoint(0.4, glm::vec4(1, 0.05, 0.05, 1), 1.2);
		addFixedPoint(0.7, glm::vec4(1, 1, 0.05, 1), 2.1);
		addFixedPoint(1, glm::vec4(1, 1, 1, 1), 3);
		break;

		case Cluster4x:
		addFixedPoint(-1, glm::vec4(0, 0, 0, 1));
		addFixedPoint(0, glm::vec4(0, 0, 1, 1));
		addFixedPoint(0.5, glm::vec4(1, 1, 1, 1));
		addFixedPoint(1, glm::vec4(1, 0, 0, 1));
		addFixedPoint(2, glm::vec4(1, 1, 0, 1));
		break;

		default:
		break;
	}
}

void ColourScheme::addFixedPoint(float value, glm::vec4 colour, float second)
{
	FixedPoint p;
	p.value = value;
	p.colour = colour;
	p.second = second;
	_points.push_back(p);
	// Stable, so points of equal value keep the order they came in.
	std::stable_sort(_points.begin(), _points.end(), value_below);
}

void ColourScheme::setup()
{
	if (!sanitisePoints())
	{
		// The vertices of an earlier setup stay as they were.
		return;
	}

	clearVertices();
	std::lock_guard<std::mutex> lock(_vertexMutex);
	float a = _points.front().value;
	float b = _points.back().value;
	float span = b - a;

	for (size_t i = 0; i < _points.size(); i++)
	{
		const FixedPoint &p = _points[i];
		// A zero span would place every point at NaN.
		float d = (span != 0) ? (p.value - a) / span : 0;
		// d runs from 0 to 1 along the bar and e from -1 to 1. In Cluster4x, value 0 in the range
		// -1 to 2 gives d = 1/3 and e = -1/3.
		float e = 2 * d - 1;

		glm::vec3 first = _vertical ? glm::vec3(-0.1, e, 0)
		                            : glm::vec3(e, -0.1, 0);
		glm::vec3 second = _vertical ? glm::vec3(0.1, e, 0)
		                             : glm::vec3(e, 0.1, 0);
		Quarn::Vertex *v = addVertex(first);
		v->color = p.colour;
		v->tex = glm::vec2(d, 0);
		v->extra[3] = p.second;
		v = addVertex(second);
		v->color = p.colour;
		v->tex = glm::vec2(d, 1);
		v->extra[3] = p.second;

		if (i > 0)
		{
			// Counted back from the newest vertex, -4 and -3 are the previous point's pair and -2
			// and -1 this one's, so two triangles fill the strip between them. The first point has
			// no previous pair.
			addIndex(-2);
			addIndex(-3);
			addIndex(-4);
			addIndex(-1);
			addIndex(-2);
			addIndex(-3);
		}
	}
	forceRender(true, true);
}

glm::vec4 ColourScheme::colour(float value) const
{
	const glm::vec4 grey(0.5, 0.5, 0.5, 0.2);
	if (value != value || _points.empty())
	{
		return grey;
	}

	if (_points.front().value > value)
	{
		return _points.front().colour;
	}

	for (size_t i = 1; i < _points.size(); i++)
	{
		const FixedPoint &q = _points[i];
		if (q.value > value)
		{
			const FixedPoint &p = _points[i - 1];
			// p.value <= value < q.value holds here, so the divisor is positive even among points
			// of equal value, which make a sharp step. In BlueOrange 0.25 gives t = 0.5 and the
			// colour (0.46, 0.26, 0.505).
			float t = (value - p.value) / (q.value - p.value);
			return colour_between(p.colour, q.colour, t);
		}
	}

	return _points.back().colour;
}

void ColourScheme::limits(float &low, float &high) const
{
	// Without points both arguments keep the caller's values.
	if (_points.empty())
	{
		return;
	}
	low = _points.front().value;
	high = _points.back().value;
}
