/*
 * Answers questions about single nodes of an atom graph: which torsion governs a node, which child
 * leads deepest, which of two nodes goes first, and whether a node's links agree with its depth.
 * The methods read the links and depths already stored in the nodes and change nothing.
 */
#include <iostream>

#include "core/atoms/Atom.h"
#include "core/atoms/BondTorsion.h"
#include "core/engine/AtomGraph.h"
#include "core/utils/Line.h"

Parameter *AtomGraph::controllingTorsion() const
{
	const AtomGraph *p = prior;
	if (p == nullptr || p->grandparent == nullptr || atom == nullptr ||
	    p->atom == nullptr || p->parent == nullptr)
	{
		return nullptr;
	}

	Atom *a = atom, *b = p->atom, *c = p->parent, *d = p->grandparent;
	// The four atoms run from this node back through its prior node's atom, parent and
	// grandparent. A torsion may list them from either end, so A-B-C-D and D-C-B-A both match.
	for (BondTorsion *t : p->atom->bondTorsions())
	{
		bool forward = t->atom(0) == a && t->atom(1) == b &&
		               t->atom(2) == c && t->atom(3) == d;
		bool backward = t->atom(0) == d && t->atom(1) == c &&
		                t->atom(2) == b && t->atom(3) == a;
		if (forward || backward)
		{
			return t;
		}
	}
	return nullptr;
}

AtomGraph *AtomGraph::deepestChild() const
{
	AtomGraph *best = nullptr;
	int depthSoFar = -1;
	for (AtomGraph *child : children)
	{
		// The strict comparison lets the first of equally deep children win. A child whose
		// maxDepth is still -1 is never chosen, so the answer can be null even when children
		// exist.
		if (child->maxDepth > depthSoFar)
		{
			depthSoFar = child->maxDepth;
			best = child;
		}
	}
	return best;
}

bool AtomGraph::operator<(const AtomGraph &other) const
{
	const bool hydrogen = atom->elementSymbol() == "H";
	const bool otherHydrogen = other.atom->elementSymbol() == "H";
	if (hydrogen != otherHydrogen)
	{
		return !hydrogen;
	}
	const bool core = atom->isCoreMainChain();
	const bool otherCore = other.atom->isCoreMainChain();
	if (core != otherCore)
	{
		return core;
	}
	return atom->atomNum() > other.atom->atomNum();
}

bool AtomGraph::atomgraph_less_than(const AtomGraph *a, const AtomGraph *b)
{
	return *a < *b;
}

bool AtomGraph::checkAtomGraph() const
{
	// A node at depth 0 needs no ancestors, one at depth 1 needs a parent, and from depth 2 a
	// grandparent too. A maxDepth left at -1 also counts as inconsistent.
	bool sound = maxDepth >= depth;
	if (depth >= 1 && parent == nullptr)
	{
		sound = false;
	}
	if (depth >= 2 && grandparent == nullptr)
	{
		sound = false;
	}
	if (sound)
	{
		return false;
	}
	Line() << "Graph for atom " << atom->atomName();
	Line() << "Parent: " << parent;
	Line() << "Grandparent: " << grandparent;
	Line() << "Depth: " << depth;
	Line() << "MaxDepth: " << maxDepth;
	return true;
}

std::string AtomGraph::desc() const
{
	const std::string indent(2 * depth, ' ');
	auto name = [](Atom *a) { return a ? a->atomName() : std::string("(null)"); };
	std::string text;
	text += indent + "====== ATOMGRAPH " + atom->desc() + " ======\n";
	text += indent + "Inheritance: " + name(grandparent) + " to " + name(parent) +
	        " to " + atom->atomName() + " (this)\n";
	text += indent + "Torsion: " + (torsion ? torsion->desc() : std::string("(null)")) + "\n";
	text += indent + "Children: ";
	for (AtomGraph *child : children)
	{
		text += child->atom->atomName() + " ";
	}
	text += "\n";
	return text;
}
