#pragma once

#include <string>
#include <vector>

class Atom;
class Parameter;

// One node of the atom graph: an atom, the node it was grown from and the
// torsion that turns its children. Made and owned by a Grapher.
struct AtomGraph
{
	Atom *atom = nullptr;
	Atom *parent = nullptr;
	Atom *grandparent = nullptr;
	int depth = 0;
	int maxDepth = -1;
	Parameter *torsion = nullptr;
	int torsionIndex = -1;
	std::vector<AtomGraph *> children;
	AtomGraph *prior = nullptr;
	// Where the chain branches, for the earlier edition's engine.
	bool joint = false;

	Parameter *controllingTorsion() const;
	AtomGraph *deepestChild() const;
	// Heavy atoms before hydrogens, core main chain before the rest, then
	// the higher atom number first.
	bool operator<(const AtomGraph &other) const;
	static bool atomgraph_less_than(const AtomGraph *a, const AtomGraph *b);
	// True (with diagnostics) when the node is inconsistent.
	bool checkAtomGraph() const;
	std::string desc() const;
};
