/*
 * Grows trees of bonded atoms from anchors, picks a torsion for each branching node and lays the
 * trees out as a flat array of blocks. generateGraphs comes first, once per anchor, because the
 * later passes walk the `graphs` list it fills. Torsions must be set before turnToBlocks, which
 * copies their indices, and child order must be settled by then too, since it decides block order.
 * turnToBlocks records the node behind each block in `blockGraphs`, and fillMissingWriteLocations
 * reads that to link parents to children.
 */
#include <algorithm>
#include <cstdint>
#include <deque>
#include <iostream>
#include <set>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/Parameter.h"
#include "core/engine/Grapher.h"
#include "core/engine/RingProgram.h"
#include "core/engine/TorsionBasis.h"
#include "core/utils/Line.h"

// Copies node pointers but not the node blocks or ring programs, so the view is usable only while
// `other` lives. The filter, visit counts and `blockGraphs` start empty.
Grapher::Grapher(Grapher &other)
: graphs(other.graphs), atoms(other.atoms), anchors(other.anchors),
  atomGraphs(other.atomGraphs), parameterGraphs(other.parameterGraphs),
  ownsGraphs(false)
{
}

Grapher::~Grapher()
{
	// The nodes live in the blocks, which go with the grapher.
	for (RingProgram *p : programs)
	{
		delete p;
	}
}

AtomGraph *Grapher::newNode()
{
	if (_nodeBlocks.empty() || _blockUsed == _blockSize)
	{
		// Blocks hold 8, 16, 32 and so on up to 512 nodes. A full block is never resized, so node
		// pointers stay valid: 20 nodes fill the first block and take 12 places of the second.
		_blockSize = _nodeBlocks.empty() ? 8 : std::min<size_t>(_blockSize * 2, 512);
		_nodeBlocks.emplace_back(new AtomGraph[_blockSize]);
		_blockUsed = 0;
	}
	return &_nodeBlocks.back()[_blockUsed++];
}

// Node blocks and ring programs are kept until the grapher is destroyed; only the records of them
// as graphs are emptied.
void Grapher::clearState()
{
	graphs.clear();
	atoms.clear();
	anchors.clear();
	atomGraphs.clear();
	blockGraphs.clear();
	parameterGraphs.clear();
	visits.clear();
}

bool Grapher::preferredConnection(Atom *from, Atom *to)
{
	// Two bonded SG atoms are a disulphide bridge, which is refused even within one chain.
	if (from->atomName() == "SG" && to->atomName() == "SG")
	{
		return false;
	}
	return from->chain() == to->chain();
}

bool Grapher::atom_acceptable(Atom *atom) const
{
	return filter ? filter(atom) : true;
}

bool Grapher::beyondVisitLimit(Atom *atom)
{
	return visits[atom] > 0;
}

void Grapher::addGraph(AtomGraph *node)
{
	// The node is listed before the filter is asked, so a rejected one still gets a block later
	// but no visit count or `atomGraphs` entry.
	graphs.push_back(node);
	atoms.push_back(node->atom);
	if (filter && !filter(node->atom))
	{
		Line() << "ACTUALLY REJECTING " << node->atom->desc();
		return;
	}
	int &count = visits[node->atom];
	if (count == 0)
	{
		atomGraphs[node->atom] = node;
	}
	count++;
}

void Grapher::generateGraphs(AnchorExtension &ext)
{
	Atom *anchor = ext.atom;
	if (anchor == nullptr || (filter && !filter(anchor)))
	{
		return;
	}

	// A second root inside an earlier tree would lay its blocks out from
	// the earlier node.
	if (visits.count(anchor) && visits[anchor] > 0)
	{
		throw std::runtime_error("Anchor " + anchor->desc() +
		                         " lies inside the graph of an earlier anchor");
	}

	anchors.push_back(anchor);
	AtomGraph *root = newNode();
	root->atom = anchor;
	root->parent = ext.parent;
	root->grandparent = ext.grandparent;
	root->depth = 0;
	addGraph(root);

	std::vector<AtomGraph *> list{root};
	// The list is used as a stack, so growth is depth first. Children enter `graphs` when they are
	// made, hence always after their parent.
	while (!list.empty())
	{
		AtomGraph *node = list.back();
		list.pop_back();
		extendGraphNormally(node, list, ext);
	}
}

void Grapher::extendGraphNormally(AtomGraph *node, std::vector<AtomGraph *> &list,
                                  AnchorExtension &ext)
{
	Atom *atom = node->atom;
	const size_t bonds = atom->bondLengthCount();
	// With an extension of 2, nodes at depths 0 and 1 grow children and those at depth 2 stay
	// leaves.
	if (static_cast<uint64_t>(node->depth) >= static_cast<uint64_t>(ext.extension) ||
	    bonds == 0)
	{
		return;
	}

	if (bonds > 4)
	{
		Line() << "Warning: " << atom->desc() << " has " << bonds
		       << " bonds; only the first four are followed";
	}

	for (size_t i = 0; i < bonds && i < 4; i++)
	{
		Atom *candidate = atom->connectedAtom(static_cast<int>(i));
		// A root's parent comes from the extension, so growth also turns away from that atom.
		if (candidate == node->parent)
		{
			continue;
		}
		if (filter && !filter(candidate))
		{
			continue;
		}
		if (onlyPreferred && !preferredConnection(atom, candidate))
		{
			continue;
		}
		/* every node's atom is counted in visits as it is added, so an
		 * atom the search could find a few bonds away is refused by the
		 * visit limit anyway; only a filter that changed its mind could
		 * leave a node uncounted */
		if (filter)
		{
			// The limit is exclusive: with jumpLimit 6 the search reaches distance 6, but only
			// distances 0 to 5 refuse the candidate.
			int j = jumpsToAtom(node, candidate, jumpLimit + 1);
			if (j >= 0 && j < jumpLimit)
			{
				continue;
			}
		}
		if (beyondVisitLimit(candidate))
		{
			continue;
		}

		AtomGraph *child = newNode();
		child->atom = candidate;
		child->parent = atom;
		child->grandparent = node->parent;
		child->prior = node;
		child->depth = node->depth + 1;
		node->children.push_back(child);
		list.push_back(child);
		// Counting the child now, not when it is expanded, stops the other way round a ring from
		// adding the same atom meanwhile.
		addGraph(child);
	}
}

int Grapher::jumpsToAtom(AtomGraph *start, Atom *target, int limit)
{
	/* a search of a few bonds meets a few dozen nodes: a flat queue and a
	 * flat list of the expanded ones cost less than a tree set */
	std::vector<std::pair<AtomGraph *, int>> queue{{start, 0}};
	std::vector<AtomGraph *> expanded;
	for (size_t head = 0; head < queue.size(); head++)
	{
		// Copied out of the queue, because the pushes below may reallocate it. Breadth-first order
		// makes the first match the shortest path.
		auto [n, k] = queue[head];
		if (n->atom == target)
		{
			return k;
		}
		if (std::find(expanded.begin(), expanded.end(), n) != expanded.end())
		{
			continue;
		}
		expanded.push_back(n);
		if (k + 1 < limit)
		{
			if (n->prior)
			{
				queue.push_back({n->prior, k + 1});
			}
			for (AtomGraph *c : n->children)
			{
				queue.push_back({c, k + 1});
			}
		}
	}
	return -1;
}

void Grapher::calculateMissingMaxDepths()
{
	// Walking backwards meets children before their parent, so their depths are final: in a chain
	// of three, the leaf's 2 is passed up to the root.
	for (auto it = graphs.rbegin(); it != graphs.rend(); ++it)
	{
		AtomGraph *g = *it;
		if (g->children.empty())
		{
			g->maxDepth = g->depth;
			continue;
		}
		for (AtomGraph *c : g->children)
		{
			g->maxDepth = std::max(g->maxDepth, c->maxDepth);
		}
	}
}

void Grapher::fillInParents()
{
	for (AtomGraph *g : graphs)
	{
		std::sort(g->children.begin(), g->children.end(), AtomGraph::atomgraph_less_than);
		// Without a parent above the root, its children have no grandparent. The first child after
		// sorting serves its siblings as one and keeps null itself.
		if (g->depth == 0 && g->parent == nullptr && !g->children.empty())
		{
			Atom *first = g->children[0]->atom;
			for (size_t i = 1; i < g->children.size(); i++)
			{
				g->children[i]->grandparent = first;
			}
			for (AtomGraph *c : g->children)
			{
				for (AtomGraph *cc : c->children)
				{
					cc->grandparent = g->atom;
				}
			}
		}
	}
}

void Grapher::fillTorsionAngles(TorsionBasis *basis)
{
	for (AtomGraph *g : graphs)
	{
		g->torsionIndex = -1;
		if (g->children.empty())
		{
			continue;
		}
		for (AtomGraph *c : g->children)
		{
			Parameter *t = c->controllingTorsion();
			if (t == nullptr)
			{
				continue;
			}
			// The first torsion found stands unless a constrained one follows; among several
			// constrained ones the last wins.
			if (g->torsion == nullptr || t->isConstrained())
			{
				g->torsion = t;
			}
		}
		int index = basis->addParameter(g->torsion, g->atom);
		parameterGraphs[g->torsion] = g;
		g->torsionIndex = index;
	}
}

void Grapher::sortGraphChildren()
{
	for (AtomGraph *g : graphs)
	{
		std::sort(g->children.begin(), g->children.end(), AtomGraph::atomgraph_less_than);
		if (g->torsion == nullptr || g->children.size() < 2)
		{
			continue;
		}
		Parameter *t = g->torsion;
		for (size_t i = 0; i < g->children.size(); i++)
		{
			Atom *a = g->children[i]->atom;
			bool terminal = a == t->atom(0) || a == t->atom(3);
			bool central = a == t->atom(1) || a == t->atom(2);
			// An end atom of the torsion goes first, so it takes write slot 0 and leads the
			// coordination matrix. It is a swap: A B C with C as the end becomes C B A. Calling
			// fillInParents afterwards would sort this away.
			if (terminal && !central)
			{
				std::swap(g->children[0], g->children[i]);
				break;
			}
		}
	}
}

void Grapher::assignAtomToBlock(AtomBlock &block, AtomGraph *node)
{
	Atom *atom = node->atom;
	block.atom = atom;
	block.nBonds = std::min(static_cast<int>(atom->bondLengthCount()), 4);
	block.depth = node->depth;
	for (glm::vec3 &w : block.wip)
	{
		w = glm::vec3(0.f);
	}
	block.target = atom->initialPosition();
	for (int k = 0; k < 4; k++)
	{
		// -1 marks a slot without a child; fillMissingWriteLocations fills those in use.
		block.write[k] = -1;
	}
	const std::string &e = atom->elementSymbol();
	block.element[0] = e.size() > 0 ? e[0] : 0;
	block.element[1] = e.size() > 1 ? e[1] : 0;
	block.element[2] = 0;
	block.torsion = node->torsionIndex;
}

void Grapher::fixBlockAsGhost(AtomBlock &block, Atom *anchor)
{
	// The null atom marks the ghost that precedes each tree. It carries the anchor's
	// transformation, and its offset of 1 points to the anchor's real block right behind it.
	block.atom = nullptr;
	block.basis = anchor->transformation();
	block.write[0] = 1;
}

void Grapher::setupProgrammers()
{
	if (!programmers.empty())
	{
		return;
	}
	std::vector<RingProgrammer *> &templates = RingProgrammer::allProgrammers();
	for (size_t i = 0; i < templates.size(); i++)
	{
		programmers.push_back(*templates[i]);
		workingProgrammers[static_cast<int>(i)].push_back(*templates[i]);
	}
}

void Grapher::sendAtomToProgrammers(AtomGraph *node, int j, std::vector<AtomBlock> &blocks,
                                    TorsionBasis *basis)
{
	if (programmers.empty())
	{
		return;
	}
	for (size_t i = 0; i < programmers.size(); i++)
	{
		std::deque<RingProgrammer> &watching = workingProgrammers[static_cast<int>(i)];
		// The size is read anew each round, so a copy appended below is offered this node too.
		// Erasing moves the next watcher to k, so k then stays put.
		for (size_t k = 0; k < watching.size();)
		{
			RingProgrammer &p = watching[k];
			if (p.registerAtom(node, j))
			{
				// Locked onto one ring; a fresh copy looks for the next.
				watching.push_back(programmers[i]);
				k++;
				continue;
			}
			if (p.complete)
			{
				// The index passed is the place the program will take in `programs` if one is
				// made; otherwise the block's reference is reset below.
				p.makeProgram(blocks, static_cast<int>(programs.size()), basis);
				if (p.program)
				{
					programs.push_back(p.program);
				}
				else
				{
					blocks[p.programBlock].program = -1;
				}
				watching.erase(watching.begin() + static_cast<long>(k));
				continue;
			}
			k++;
		}
	}
}

std::vector<AtomBlock> Grapher::turnToBlocks(TorsionBasis *basis)
{
	setupProgrammers();
	// One ghost per anchor plus one block per node: trees of 5 and 3 atoms need 10 blocks, with
	// ghosts at 0 and 6.
	std::vector<AtomBlock> blocks(anchors.size() + atoms.size());

	int b = 0;
	for (Atom *anchor : anchors)
	{
		AtomGraph *root = atomGraphs[anchor];
		assignAtomToBlock(blocks[b], root);
		fixBlockAsGhost(blocks[b], anchor);
		blocks[b].nBonds = static_cast<int>(root->children.size());

		int j = b + 1;
		// Breadth first, so a parent's block always precedes its children's and siblings lie side
		// by side.
		std::deque<AtomGraph *> queue{root};
		while (!queue.empty())
		{
			AtomGraph *node = queue.front();
			queue.pop_front();
			blockGraphs[j] = node;
			assignAtomToBlock(blocks[j], node);
			sendAtomToProgrammers(node, j, blocks, basis);
			for (AtomGraph *c : node->children)
			{
				queue.push_back(c);
			}
			j++;
		}
		b = j;
	}
	return blocks;
}

void Grapher::fillMissingWriteLocations(std::vector<AtomBlock> &blocks)
{
	for (size_t i = 0; i < blocks.size(); i++)
	{
		if (blocks[i].atom == nullptr)
		{
			continue;
		}
		AtomGraph *node = blockGraphs[static_cast<int>(i)];
		const size_t n = std::min(node->children.size(), static_cast<size_t>(4));
		Atom *childAtoms[4] = {nullptr, nullptr, nullptr, nullptr};
		for (size_t k = 0; k < n; k++)
		{
			Atom *target = node->children[k]->atom;
			childAtoms[k] = target;
			// Children always lie further on, so the search starts just behind the parent. Offsets
			// are relative: a parent at 1 with children at 2 and 3 stores 1 and 2.
			size_t j = i + 1;
			while (j < blocks.size() && blocks[j].atom != target)
			{
				j++;
			}
			if (j >= blocks.size())
			{
				throw std::runtime_error("Insane index specified in BondSequence");
			}
			blocks[i].write[k] = static_cast<int>(j - i);
		}
		if (n > 0)
		{
			blocks[i].coordination = blocks[i].atom->coordinationMatrix(
			    childAtoms, static_cast<int>(n), node->parent);
		}
	}
}

// Searches down from the node through its own residue only, noting the first node beyond each
// border. Returns the one whose residue id sorts lowest, even if that is below the starting id, or
// null when no border is met.
AtomGraph *Grapher::firstGraphNextResidue(AtomGraph *node)
{
	const ResidueId start = node->atom->residueId();
	std::map<ResidueId, AtomGraph *> others;
	std::deque<AtomGraph *> queue{node};
	while (!queue.empty())
	{
		AtomGraph *n = queue.front();
		queue.pop_front();
		for (AtomGraph *c : n->children)
		{
			if (c->atom->residueId() == start)
			{
				queue.push_back(c);
			}
			else
			{
				others[c->atom->residueId()] = c;
			}
		}
	}
	return others.empty() ? nullptr : others.begin()->second;
}

std::string Grapher::desc() const
{
	std::string text;
	for (AtomGraph *g : graphs)
	{
		text += g->desc();
	}
	return text;
}
