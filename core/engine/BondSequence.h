#pragma once

#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/engine/AtomBlock.h"
#include "core/engine/Coord.h"
#include "core/engine/Grapher.h"
#include "core/engine/RingProgram.h"

class BondSequenceHandler;
class Parameter;
struct ParameterValues;
class TorsionBasis;
struct Job;

enum SequenceState
{
	SequenceInPreparation = 0,
	SequenceIdle = 1,
	SequenceBusy = 2,
	SequenceCalculated = 5,
};

// One working copy of the torsion-to-position calculation: the blocks of
// one or more anchored graphs, once per sample, with their ring programs.
// Used by one task at a time, except that the target pass and the
// placement pass of one chain may run together (they write different
// fields; each reads the range once at its start).
class BondSequence
{
public:
	struct AtomBlockTodo
	{
		AtomBlock *block = nullptr;
		int index = 0;
		int count = 0;
	};

	explicit BondSequence(BondSequenceHandler *handler = nullptr);
	// Copies a prepared template; the copy shares its torsion basis.
	BondSequence(BondSequence &other);
	BondSequence &operator=(const BondSequence &) = delete;
	~BondSequence() = default;

	void addToGraph(AnchorExtension &ext);
	void makeTorsionBasis();
	void generateBlocks();
	void multiplyUpBySampleCount();
	std::map<std::string, int> elementList() const;

	void prepareForIdle();
	void signal(SequenceState s);
	SequenceState state() const { return _state; }
	void setState(SequenceState s) { _state = s; }
	void setJob(Job *j) { job = j; }
	void beginJob(Job *j);
	void cleanUpToIdle();

	void calculateTorsions(const Coord::PerSample &perSample,
	                       const Coord::TorsionTransform &transform);
	void calculateAtoms(const Coord::PerSample &perSample,
	                    const Coord::AtomTarget &atomTarget);
	void calculate(const Coord::PerSample &perSample,
	               const Coord::TorsionTransform &transform);
	// With `direct`, the values behind `p` under the identity transform,
	// which are then read without calling through either.
	bool calculateBlock(int i, const Coord::Get &p,
	                    const Coord::TorsionTransform &transform,
	                    const ParameterValues *direct = nullptr);
	float fetchTorsion(int idx, const Coord::Get &p,
	                   const Coord::TorsionTransform &transform) const;
	void fetchAtomTarget(int i, const Coord::Get &p);
	void superpose();
	void addOffset(const std::function<glm::vec3(const int &, const glm::vec3 &)> &offset);
	void getCalculationBoundaries(int &start, int &end) const;

	void reflagDepth(int min, int max, bool limit);
	std::set<Parameter *> flaggedParameters();
	int activeTorsions() const { return activeTorsionCount; }

	float calculateDeviations(const std::function<float(Atom *)> &weight = {});
	void extractVector(std::vector<AtomWithPos> &list,
	                   const std::function<bool(Atom *const &)> &filter = {});
	AtomPosMap &extractPositions();
	std::vector<glm::vec3> extractForMap(const std::string &element, int count,
	                                     const std::function<bool(Atom *const &)> &filter = {});

	size_t blockCount() const { return blocks.size(); }

	bool ignoreHydrogens = false;
	bool skipSections = false;
	bool onlyPreferred = true;
	std::function<bool(Atom *const &)> atomFilter;
	Grapher grapher;
	std::vector<AtomBlock> blocks;
	size_t sampleCount = 1;
	int blocksPerSample = 0;
	std::atomic<bool> fullRecalculation{true};
	int startCalc = 0;
	int endCalc = INT_MAX;
	TorsionBasis *torsionBasis = nullptr;
	Job *job = nullptr;
	BondSequenceHandler *handler = nullptr;
	std::vector<RingProgram> programs;
	int activeTorsionCount = 0;
	AtomPosMap positions;

private:
	// The range of a pass, read once at its start.
	void passRange(int &start, int &end) const;
	bool isHydrogen(const AtomBlock &b) const;

	SequenceState _state = SequenceInPreparation;
};

void sanitiseMinMax(int &min, int &max, const size_t &n);
