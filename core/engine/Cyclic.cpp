#include "core/engine/Cyclic.h"
#include "core/utils/ChemotaxisEngine.h"
#include "core/utils/FileReader.h"

#include <cfloat>
#include <cmath>

void Cyclic::addNextAtomName(std::string name, float length, float angle)
{
	names.push_back(name);
	targetLengths.push_back(length);
	targetAngles.push_back(angle);
	num++;
}

void Cyclic::setup()
{
	addCurve();
	addAtoms();
	updateCurve();
}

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
	while (f < 0)
	{
		f += 1;
	}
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

	for (float s = 0; s < 360.f; s += step)
	{
		steps.push_back(s);
	}
}

void Cyclic::addCurve()
{
	curve.clear();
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
		long index = lrintf(fraction(i) * (float)n);
		while (index >= n) index -= n;
		while (index < 0) index += n;
		atomIndices.push_back(index);
	}
}

void Cyclic::updateCurve()
{
	if (pointPerAtom)
	{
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
		curve[k] = params.radius * p / sqrtf(h * h + c * c + s * s);
	}

	if (!pointPerAtom)
	{
		addAtoms();
	}
}

glm::vec3 Cyclic::atomPos(int i) const
{
	return point(atomIndices[i]);
}

glm::vec3 Cyclic::point(int k) const
{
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
		glm::vec3 prev = atomPos((i + num - 1) % num);
		glm::vec3 next = atomPos((i + 1) % num);
		glm::vec3 u = glm::normalize(prev - p);
		glm::vec3 v = glm::normalize(next - p);
		float d = glm::dot(u, v);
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

	auto it = scores.begin();
	*t = it->first;
	float value = it->second;
	scores.erase(it);
	return value;
}

void Cyclic::refine()
{
	startParams = params;
	ChemotaxisEngine engine(this);
	engine.start();
}

void from_json(const nlohmann::json &j, Cyclic::Parameters &p)
{
	p.radius = j.at("radius").get<float>();
	p.zAmplitude = j.at("z_amplitude").get<float>();
	p.offset = j.at("offset").get<float>();
	p.nudges = j.at("nudges").get<std::vector<float>>();
}

void from_json(const nlohmann::json &j, Cyclic &c)
{
	c.names = j.at("names").get<std::vector<std::string>>();
	c.num = j.at("num").get<int>();
	c.sinMult = j.at("sinmult").get<int>();
	c.targetLengths = j.at("lengths").get<std::vector<float>>();
	c.targetAngles = j.at("angles").get<std::vector<float>>();
	c.step = j.at("step").get<float>();
	from_json(j.at("params"), c.params);
}
