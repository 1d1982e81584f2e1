#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/engine/AnchorExtension.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/AtomGraph.h"
#include "core/engine/RingProgrammer.h"

class Atom;
class Parameter;
class RingProgram;
class TorsionBasis;

// Grows atom graphs from anchors along bonds (refusing to revisit atoms, so
// rings are broken), gives every node the torsion that turns its children,
// and flattens the trees into atom blocks in placement order.
// One thread: built and flattened while a bond sequence is prepared.
class Grapher
{
public:
	Grapher() = default;
	// A non-owning view of another grapher's nodes.
	Grapher(Grapher &other);
	Grapher &operator=(const Grapher &) = delete;
	~Grapher();

	void clearState();

	void generateGraphs(AnchorExtension &ext);
	void calculateMissingMaxDepths();
	void fillInParents();
	void fillTorsionAngles(TorsionBasis *basis);
	void sortGraphChildren();

	std::vector<AtomBlock> turnToBlocks(TorsionBasis *basis);
	void fillMissingWriteLocations(std::vector<AtomBlock> &blocks);

	static bool preferredConnection(Atom *from, Atom *to);
	int jumpsToAtom(AtomGraph *start, Atom *target, int limit);
	bool beyondVisitLimit(Atom *atom);
	bool atom_acceptable(Atom *atom) const;
	void addGraph(AtomGraph *node);
	void extendGraphNormally(AtomGraph *node, std::vector<AtomGraph *> &list,
	                         AnchorExtension &ext);
	void assignAtomToBlock(AtomBlock &block, AtomGraph *node);
	void fixBlockAsGhost(AtomBlock &block, Atom *anchor);
	AtomGraph *firstGraphNextResidue(AtomGraph *node);
	std::string desc() const;

	std::vector<AtomGraph *> graphs;
	std::vector<Atom *> atoms;
	std::vector<Atom *> anchors;
	std::unordered_map<Atom *, AtomGraph *> atomGraphs;
	std::map<int, AtomGraph *> blockGraphs;
	std::map<Parameter *, AtomGraph *> parameterGraphs;
	std::unordered_map<Atom *, int> visits;
	int jumpLimit = 6;
	// Own copies of the ring-programme templates, and per template the
	// copies currently watching the atom stream.
	std::vector<RingProgrammer> programmers;
	std::map<int, std::deque<RingProgrammer>> workingProgrammers;
	// Ring programs made while flattening; owned.
	std::vector<RingProgram *> programs;
	std::function<bool(Atom *const &)> filter;
	bool ownsGraphs = true;
	bool onlyPreferred = false;

	void setupProgrammers();
	void sendAtomToProgrammers(AtomGraph *node, int blockIndex,
	                           std::vector<AtomBlock> &blocks, TorsionBasis *basis);

private:
	/** A node of this grapher's own, freed with it: nodes are made in
	 *  blocks, a few first and more as the graph grows. */
	AtomGraph *newNode();

	std::vector<std::unique_ptr<AtomGraph[]>> _nodeBlocks;
	size_t _blockSize = 0;
	size_t _blockUsed = 0;
};
