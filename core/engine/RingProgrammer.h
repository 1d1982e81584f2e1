#ifndef KELVO_RING_PROGRAMMER_H
#define KELVO_RING_PROGRAMMER_H

#include "core/atoms/ResidueId.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/Cyclic.h"
#include "core/engine/ExitGroup.h"

#include <map>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class HyperValue;
class BondTorsion;
class RingProgram;
class TorsionBasis;
struct AtomGraph;

/** A ring-programme template: the ring atoms with their fit, the residue
 *  code of the ring, the ways into and out of it, the atom that carries
 *  the ring parameters and their defaults. Templates are loaded once
 *  under _mutex and only read afterwards. */
class RingProgrammer
{
public:
	struct ParamSpec
	{
		std::string paramName;
		float defaultValue = 0;
		std::string accessAtom;
		std::string mirrorParam;
	};

	RingProgrammer() = default;

	/** The templates of every ring-programme file, read on first call. */
	static std::vector<RingProgrammer *> &allProgrammers();

	/** One ring-programme file, read as named; the caller owns the result.
	 *  Throws a runtime error naming the file when it cannot be read or
	 *  describes no usable ring. */
	static RingProgrammer *readFile(const std::string &path);

	/** Name of ring parameter i; its default value goes to *value. */
	std::string paramSpec(int i, float *value);

	/** Sets a ring parameter from the torsion it mirrors in the residue of
	 *  the parameter's atom; keeps the default when that is missing. */
	void updateValue(AtomGroup *group, HyperValue *h, int i);

	/** The torsion that ring parameter i of h mirrors, found in `group`
	 *  as updateValue finds it; null when there is none. */
	BondTorsion *mirroredTorsion(AtomGroup *group, HyperValue *h, int i);

	/** Sets every ring parameter of the group to the value of the torsion
	 *  it mirrors, for atoms that have no positions to measure yet. */
	static void mirrorTorsionValues(AtomGroup *group);

	/* Matching against the stream of placed atoms (one copy per ring
	 * being recognised, on the thread that prepares a bond sequence). */

	/** True once, when this copy has just locked onto a ring's residue. */
	bool registerAtom(AtomGraph *node, int blockIndex);
	bool registerAtom(Atom *atom, int blockIndex);
	bool registerWithGroup(kelvo::ExitGroup &group, Atom *atom, int j);
	bool isProgramTriggered();
	void grabAtomLocation(Atom *atom, int j);
	bool groupsComplete();
	static bool required(const kelvo::ExitGroup &group);

	void findGroupLocations(int i);
	bool proofSolution(int i);
	void wipeFlagsExcept(int i);
	void correctIndexOffset();
	void reset();
	std::string status();

	/** Silences the blocks the programme places and marks its block. */
	void fixProgramIndices(std::vector<AtomBlock> &blocks, int programIndex);
	/** Leaves `program` null when the pinned atom was not found. */
	void makeProgram(std::vector<AtomBlock> &blocks, int programIndex,
	                 TorsionBasis *basis);

	std::vector<kelvo::ExitGroup> groups;
	Cyclic cyclic;
	std::string code;
	std::string pinned;
	std::vector<ParamSpec> paramSpecs;

	std::map<std::string, int> ringLocations;
	std::map<Atom *, int> ringAtomBlocks;
	std::map<int, AtomGraph *> blockGraphs;
	std::map<AtomGraph *, int> graphBlocks;
	/** Made by makeProgram; taken over by the grapher. */
	RingProgram *program = nullptr;
	int entrance = -1;
	bool residueLocked = false;
	ResidueId residue;
	bool complete = false;
	int programBlock = -1;

	static std::vector<RingProgrammer *> _rammers;
	static std::mutex _mutex;
};

void from_json(const nlohmann::json &j, RingProgrammer::ParamSpec &p);
void from_json(const nlohmann::json &j, RingProgrammer &r);

#endif
