#ifndef KELVO_CYCLIC_H
#define KELVO_CYCLIC_H

#include "core/utils/RunsEngine.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <atomic>
#include <string>
#include <vector>

/** A closed curve through the atoms of a ring, shaped by a radius, a
 *  height amplitude, a turn offset and one nudge per atom, and fitted to
 *  target bond lengths and angles by the run-and-tumble optimiser, whose
 *  client it is. Jobs are scored at once inside sendJob. One thread at a
 *  time; no lock. */
class Cyclic : public RunsEngine, public HasResponder<Responder<Cyclic>>
{
public:
	struct Parameters
	{
		float radius = 1.2f;
		float zAmplitude = 0.2f;
		float offset = 0;
		std::vector<float> nudges;
		float scale = 100;
	};

	Cyclic() = default;
	Cyclic(const Cyclic &other) = default;
	Cyclic &operator=(const Cyclic &other) = default;
	~Cyclic() override = default;

	// Remembers that the curve has a view, so that a placement run can
	// skip telling nobody (that takes a lock every thread shares).
	void setResponder(Responder<Cyclic> *r) override;
	// Tells the views, if the curve ever had one, that it moved.
	void respondIfWatched();

	void addNextAtomName(std::string name, float length, float angle);

	void setup();
	void addCurve();
	void addAtoms();
	void calculateSteps();
	void updateCurve();
	void increment() {}

	glm::vec3 atomPos(int i) const;
	glm::vec3 point(int k) const;
	int indexOfName(std::string name) const;

	std::vector<float> currentLengths();
	std::vector<float> currentAngles();
	float lengthScore();
	float angleScore();
	float score();
	std::string lengths();
	std::string angles();

	int parameterCount() override;
	int sendJob(const std::vector<float> &values) override;
	float getResult(int *t) override;
	void refine();

	Parameters params;
	Parameters startParams;
	int num = 0;
	std::vector<std::string> names;
	std::vector<float> targetLengths;
	std::vector<float> targetAngles;
	int sinMult = 2;
	float step = 0.5f;
	float phaseOffset = 0.2f;
	float amplitude = 1.0f;
	bool pointPerAtom = false;
	std::vector<float> steps;
	std::vector<glm::vec3> curve;
	std::vector<int> atomIndices;
	glm::mat4 transform = glm::mat4(1.f);
	int ticket = 0;
	std::map<int, double> scores;

private:
	float fraction(int i) const;

	// Set once a view registers; copies keep it, as they keep the views.
	struct Watched
	{
		std::atomic<bool> on{false};
		Watched() = default;
		Watched(const Watched &o) : on(o.on.load(std::memory_order_relaxed)) {}
		Watched &operator=(const Watched &o)
		{
			on.store(o.on.load(std::memory_order_relaxed), std::memory_order_relaxed);
			return *this;
		}
	};
	Watched _watched;
};

void from_json(const nlohmann::json &j, Cyclic::Parameters &p);
void from_json(const nlohmann::json &j, Cyclic &c);

#endif
