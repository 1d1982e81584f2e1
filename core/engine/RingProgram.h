#pragma once

#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/ResidueId.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/Coord.h"
#include "core/engine/Cyclic.h"
#include "core/engine/SpecialTable.h"

class Atom;
class BondSequence;
class HyperValue;
class RingProgrammer;

// Places the atoms of one recognised ring from its ring parameters, once
// the block through which the chain enters the ring has been placed: the
// ring curve is shaped by the parameters, aligned on the ring atoms already
// placed, and the ring atoms and exits are written from it.
// Belongs to one bond sequence, run by one worker at a time; takes no lock.
class RingProgram
{
public:
	// Absolute block indices of one place where the chain leaves the ring.
	struct ExitRecord
	{
		int inheritor = -1;
		int block = -1;
		int parent = -1;
		int grandparent = -1;
	};

	// An exit atom recorded by its bonded geometry: ring indices of the ring
	// atom it hangs from and of that atom's two ring neighbours, with the
	// chirality sign and restraint values of the attachment.
	struct BranchRecord
	{
		int index = -1;
		int primary = -1;
		int named = -1;
		int other = -1;
		int chirality = 0;
		float length = 0;
		float namedAngle = 0;
		float otherAngle = 0;
	};

	RingProgram() = default;
	explicit RingProgram(RingProgrammer *p);
	RingProgram(const RingProgram &other) = default;

	void setRingEntranceName(std::string name);
	int addAlignmentIndex(int offset, std::string name);
	int addRingIndex(int offset, std::string name);
	void addBranchIndex(int inheritor, int block, int parent, int grandparent);
	// Records `atom`, bonded to a ring atom of this residue, against that
	// ring atom's neighbour called `name` and its other ring neighbour;
	// prints why and records nothing when either cannot be found.
	void addBranchIndex(int index, Atom *atom, std::string name);
	void setParameterFromBasis(int index, HyperValue *h);
	int lowestAlignment() const;
	void makeLinkToAtom() {}
	void setLinkedSequence(BondSequence *seq) { sequence = seq; }

	void run(std::vector<AtomBlock> &blocks, int index, const Coord::Get &fetch,
	         const Coord::TorsionTransform &combine);
	void addTransformation(const glm::mat4 &m);
	glm::vec3 originalPosition(std::vector<AtomBlock> &blocks, int i);

	void fetchParameters(std::vector<AtomBlock> &blocks, const Coord::Get &fetch,
	                     const Coord::TorsionTransform &combine);
	void alignCyclic(std::vector<AtomBlock> &blocks);
	void alignOtherRingMembers(std::vector<AtomBlock> &blocks);
	void alignRingExit(std::vector<AtomBlock> &blocks);

	Cyclic cyclic;
	BondSequence *sequence = nullptr;
	std::map<int, int> alignments;
	std::map<int, int> ringMembers;
	std::map<int, glm::vec3> savedPositions;
	std::map<HyperValue *, int> paramIndex;
	std::map<std::string, float> values;
	std::vector<HyperValue *> parameters;
	SpecialTable table;
	ResidueId residue;
	std::vector<ExitRecord> exits;
	std::vector<BranchRecord> branches;
	std::string entranceName;
	int entranceIndex = -1;
	int blockOffset = -1;

private:
	// Scratch of alignCyclic.
	std::vector<glm::vec3> _targets, _models, _towardsTargets, _towardsModels;
};
