/*
 * Models a ring as a wavy closed curve and scores how well the atoms placed on it match target
 * bond lengths and angles. setup() must run once atoms and parameters are known, since positions
 * are read through the indices and points it fills. After that each sendJob() derives trial
 * parameters from startParams, reshapes the curve and files a score under a new ticket for
 * getResult() to hand out. The JSON readers at the end fill a ring from a file and throw on values
 * the fit cannot use.
 */
#include "core/engine/Cyclic.h"
#include "core/utils/ChemotaxisEngine.h"
#include "core/utils/FileReader.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

void Cyclic::setResponder(Responder<Cyclic> *r)
{
	if (r != nullptr)
	{
		// Raised before the view is registered and not lowered again, even when a null responder
		// is set later.
		_watched.on.store(true, std::memory_order_release);
	}
	HasResponder<Responder<Cyclic>>::setResponder(r);
}

void Cyclic::respondIfWatched()
{
	if (_watched.on.load(std::memory_order_acquire))
	{
		triggerResponse();
	}
}

void Cyclic::addNextAtomName(std::string name, float length, float angle)
{
	names.push_back(name);
	targetLengths.push_back(length);
	targetAngles.push_back(angle);
	num++;
}

void Cyclic::setup()
{
	// The order matters: addCurve() fixes the number of points, addAtoms() maps atoms onto them,
	// and updateCurve() gives them their positions.
	addCurve();
	addAtoms();
	updateCurve();
}

// Atom i's place on the ring as a part of a turn. With five atoms, no nudge or offset and a phase
// of 0.2, atom 1 sits at 0.2 + 0.2 = 0.4. Atoms without a nudge count as having zero.
float Cyclic::fraction(int i) const
{
	float recip = 1.f / (float)num;
	float f = recip * (float)i;
	if (i < (int)params.nudges.size())
	{
		f += params.nudges[i];
	}
	f += params.offset;
	f += phaseOffset;
	// Whole turns go first, so that a huge or infinite value cannot keep
	// the loop going (adding 1 to -1e30 leaves it as it was).
	if (f < -1)
	{
		// The sign is kept, so -2.25 becomes -0.25 and the loop below lifts it to 0.75.
		f = fmodf(f, 1.f);
	}
	while (f < 0)
	{
		f += 1;
	}
	// Also brings back to 0 a tiny negative value that rounded to exactly 1 when 1 was added.
	return fmodf(f, 1.f);
}

void Cyclic::calculateSteps()
{
	steps.clear();
	if (pointPerAtom)
	{
		for (int i = 0; i < num; i++)
		{
			steps.push_back(fraction(i) * 360.f);
		}
		return;
	}

	// A step too small to move the sum on would never reach 360.
	for (float s = 0; s < 360.f && s + step > s; s += step)
	{
		steps.push_back(s);
	}
}

void Cyclic::addCurve()
{
	curve.clear();
	// Steps already present are kept, so a changed step size needs calculateSteps() to be called
	// first.
	if (steps.empty())
	{
		calculateSteps();
	}
	curve.resize(steps.size(), glm::vec3(0.f));
}

void Cyclic::addAtoms()
{
	atomIndices.clear();
	if (num == 0)
	{
		return;
	}

	if (pointPerAtom)
	{
		for (int i = 0; i < num; i++)
		{
			atomIndices.push_back(i);
		}
		return;
	}

	long n = curve.size();
	for (int i = 0; i < num; i++)
	{
		// A fraction is in [0, 1) or NaN; NaN sits at the first point.
		float f = fraction(i);
		// With 720 points, 0.4 maps to point 288. A fraction just below 1 can round up to 720,
		// which wraps to point 0.
		long index = std::isfinite(f) ? lrintf(f * (float)n) : 0;
		while (index >= n && n > 0) index -= n;
		while (index < 0) index += n;
		atomIndices.push_back(index);
	}
}

void Cyclic::updateCurve()
{
	if (pointPerAtom)
	{
		// Here the steps are the atoms' own angles, so new offsets or nudges move the points while
		// the indices stay as they are.
		calculateSteps();
		curve.resize(steps.size(), glm::vec3(0.f));
	}

	for (size_t k = 0; k < curve.size() && k < steps.size(); k++)
	{
		float a = (float)(steps[k] * M_PI / 180.);
		float h = params.zAmplitude * amplitude * sinf(sinMult * a);
		float c = cosf(a);
		float s = sinf(a);
		glm::vec3 p(s, c, h);
		// Dividing by the length puts every point at exactly radius from the centre, whatever the
		// height. At 45 degrees with the default shape, h is 0.2 and z becomes 1.2 * 0.2 / 1.0198,
		// about 0.235.
		curve[k] = params.radius * p / sqrtf(h * h + c * c + s * s);
	}

	if (!pointPerAtom)
	{
		// Offset and nudges act only through the indices in this mode, so atoms are mapped again
		// on each update.
		addAtoms();
	}
}

glm::vec3 Cyclic::atomPos(int i) const
{
	return point(atomIndices[i]);
}

glm::vec3 Cyclic::point(int k) const
{
	// The transform is applied on reading, so changing it needs no updateCurve().
	return glm::vec3(transform * glm::vec4(curve[k], 1.f));
}

int Cyclic::indexOfName(std::string name) const
{
	for (size_t i = 0; i < names.size(); i++)
	{
		if (names[i] == name)
		{
			return i;
		}
	}
	return -1;
}

std::vector<float> Cyclic::currentLengths()
{
	std::vector<float> out;
	for (int i = 0; i < num; i++)
	{
		glm::vec3 p = atomPos(i);
		// Length i belongs to the bond from atom i to the next; the last bond closes the ring.
		glm::vec3 q = atomPos((i + 1) % num);
		out.push_back(glm::length(q - p));
	}
	return out;
}

std::vector<float> Cyclic::currentAngles()
{
	std::vector<float> out;
	for (int i = 0; i < num; i++)
	{
		glm::vec3 p = atomPos(i);
		// Adding num first keeps the index from going negative at atom 0.
		glm::vec3 prev = atomPos((i + num - 1) % num);
		glm::vec3 next = atomPos((i + 1) % num);
		glm::vec3 u = glm::normalize(prev - p);
		glm::vec3 v = glm::normalize(next - p);
		float d = glm::dot(u, v);
		// Rounding can push the product just past 1, where acosf would give NaN.
		if (d > 1) d = 1;
		if (d < -1) d = -1;
		out.push_back(acosf(d) * 180. / M_PI);
	}
	return out;
}

float Cyclic::lengthScore()
{
	std::vector<float> current = currentLengths();
	float sum = 0;
	for (size_t i = 0; i < targetLengths.size() && i < current.size(); i++)
	{
		float d = targetLengths[i] - current[i];
		// The score is the root of the sum, not of the mean: errors of 0.03 and 0.04 give 0.05.
		sum += d * d;
	}
	return sqrtf(sum);
}

float Cyclic::angleScore()
{
	std::vector<float> current = currentAngles();
	float sum = 0;
	for (size_t i = 0; i < targetAngles.size() && i < current.size(); i++)
	{
		// Taken in radians, so one degree adds about 0.017, a size comparable to the length errors
		// it is summed with.
		float d = (float)((targetAngles[i] - current[i]) * M_PI / 180.);
		sum += d * d;
	}
	return sqrtf(sum);
}

float Cyclic::score()
{
	return lengthScore() + angleScore();
}

std::string Cyclic::lengths()
{
	std::vector<float> current = currentLengths();
	std::string out;
	for (int i = 0; i < num; i++)
	{
		if (i > 0) out += "\n";
		out += f_to_str(current[i] - targetLengths[i], 3);
	}
	return out;
}

std::string Cyclic::angles()
{
	std::vector<float> current = currentAngles();
	std::string out;
	for (int i = 0; i < num; i++)
	{
		if (i > 0) out += "\n";
		out += f_to_str(current[i] - targetAngles[i], 3);
	}
	return out;
}

int Cyclic::parameterCount()
{
	return num + 3;
}

int Cyclic::sendJob(const std::vector<float> &v)
{
	// Trial values are changes from the start, not from the previous job, so equal values give
	// equal shapes. With a scale of 100, a value of 10 raises the radius from 1.2 to 1.3.
	Parameters p = startParams;
	float s = startParams.scale;
	if (v.size() > 0) p.radius += v[0] / s;
	if (v.size() > 1) p.zAmplitude += v[1] / s;
	if (v.size() > 2) p.offset += v[2] / s;

	if (v.size() > 3 + p.nudges.size())
	{
		p.nudges.resize(v.size() - 3, 0.f);
	}
	for (size_t i = 0; i < p.nudges.size() && 3 + i < v.size(); i++)
	{
		p.nudges[i] += v[3 + i] / s;
	}

	params = p;
	updateCurve();
	ticket++;
	scores[ticket] = score();
	triggerResponse();
	return ticket;
}

float Cyclic::getResult(int *t)
{
	if (scores.empty())
	{
		*t = -1;
		return FLT_MAX;
	}

	// The lowest ticket comes first, and each score is handed out once.
	auto it = scores.begin();
	*t = it->first;
	float value = it->second;
	scores.erase(it);
	return value;
}

void Cyclic::refine()
{
	// Must precede the engine, whose jobs are all measured from startParams.
	startParams = params;
	ChemotaxisEngine engine(this);
	engine.start();
}

namespace
{
// Most ring atoms a fit takes; rings of the file are five or six atoms.
const int max_ring_atoms = 64;

[[noreturn]] void refuse_fit(const std::string &why)
{
	throw std::runtime_error("the ring fit " + why);
}

// Checked as a double, before it becomes a float.
bool fits_float(double v)
{
	// 1e39, for example, is finite as a double but too large for a float.
	return std::isfinite(v) && std::fabs(v) <= FLT_MAX;
}

float finite_number(const nlohmann::json &j, const char *key)
{
	double v = j.at(key).get<double>();
	if (!fits_float(v))
	{
		refuse_fit(std::string("has a value of \"") + key
		           + "\" that is not a finite number");
	}
	return (float)v;
}

std::vector<float> finite_numbers(const nlohmann::json &j, const char *key)
{
	std::vector<double> v = j.at(key).get<std::vector<double>>();
	std::vector<float> out;
	for (double d : v)
	{
		if (!fits_float(d))
		{
			refuse_fit(std::string("has an entry of \"") + key
			           + "\" that is not a finite number");
		}
		out.push_back((float)d);
	}
	return out;
}

// A whole number within [lo, hi], checked before it becomes an int.
int whole_number(const nlohmann::json &j, const char *key, int lo, int hi)
{
	double v = j.at(key).get<double>();
	// Written as a negation so that NaN is refused too; 5.5 fails the floor test.
	if (!(v >= lo && v <= hi) || v != std::floor(v))
	{
		refuse_fit(std::string("has \"") + key + "\" out of range ("
		           + std::to_string(lo) + " to " + std::to_string(hi) + ")");
	}
	return (int)v;
}
}

void from_json(const nlohmann::json &j, Cyclic::Parameters &p)
{
	// The scale is not read and keeps its present value.
	p.radius = finite_number(j, "radius");
	p.zAmplitude = finite_number(j, "z_amplitude");
	p.offset = finite_number(j, "offset");
	p.nudges = finite_numbers(j, "nudges");
}

void from_json(const nlohmann::json &j, Cyclic &c)
{
	c.names = j.at("names").get<std::vector<std::string>>();
	c.num = whole_number(j, "num", 3, max_ring_atoms);
	c.sinMult = whole_number(j, "sinmult", -max_ring_atoms, max_ring_atoms);
	c.targetLengths = finite_numbers(j, "lengths");
	c.targetAngles = finite_numbers(j, "angles");
	c.step = finite_number(j, "step");
	// Only the inputs are read, so setup() has to follow before positions are asked for.
	from_json(j.at("params"), c.params);

	const size_t n = (size_t)c.num;
	if (c.names.size() != n || c.targetLengths.size() != n
	    || c.targetAngles.size() != n)
	{
		refuse_fit("needs one name, length and angle per ring atom ("
		           + std::to_string(n) + ")");
	}
	// Fewer nudges are fine, as fraction() treats missing ones as zero.
	if (c.params.nudges.size() > n)
	{
		refuse_fit("has more nudges than ring atoms");
	}
	// A zero or negative step would give calculateSteps() no points.
	if (!(c.step > 0))
	{
		refuse_fit("needs a positive step");
	}
}
