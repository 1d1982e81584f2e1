// How a copy of a ring-programme template recognises its ring in the stream
// of atoms that the atom graph places, and makes the ring's programme.
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/HyperValue.h"
#include "core/engine/AtomGraph.h"
#include "core/engine/RingProgram.h"
#include "core/engine/RingProgrammer.h"
#include "core/engine/TorsionBasis.h"

using kelvo::ExitGroup;

namespace
{
// A member counts as found only with both a block index and an atom; clear and record change the
// two together.
bool holds(const ExitGroup::Flaggable &m)
{
	return m.index >= 0 && m.atom != nullptr;
}

void clear(ExitGroup::Flaggable &m)
{
	m.index = -1;
	m.atom = nullptr;
}

void record(ExitGroup::Flaggable &m, Atom *atom, int j)
{
	m.index = j;
	m.atom = atom;
}

// True for a group without members, but the template reader rejects such a group because it has no
// central or entry member.
bool all_hold(const ExitGroup &g)
{
	for (const ExitGroup::Flaggable &m : g.atoms)
	{
		if (!holds(m))
		{
			return false;
		}
	}
	return true;
}

ExitGroup::Flaggable *first_entry(ExitGroup &g)
{
	for (ExitGroup::Flaggable &m : g.atoms)
	{
		if (m.entry)
		{
			return &m;
		}
	}
	return nullptr;
}

bool group_holds_atom(const ExitGroup &g, Atom *atom)
{
	for (const ExitGroup::Flaggable &m : g.atoms)
	{
		if (holds(m) && m.atom == atom)
		{
			return true;
		}
	}
	return false;
}

const char *no_entrance = "Cannot correct index offset, entrance group to ring not found";
}

// Each node is noted in both maps, matched or not, because makeProgram later follows prior links
// through atoms that belong to no group.
bool RingProgrammer::registerAtom(AtomGraph *node, int blockIndex)
{
	bool locked = registerAtom(node->atom, blockIndex);
	blockGraphs[blockIndex] = node;
	graphBlocks[node] = blockIndex;
	return locked;
}

// Offers one atom to one group and returns true only when this atom fixes the residue. A full
// group takes no more atoms, so its first complete set stands.
bool RingProgrammer::registerWithGroup(ExitGroup &group, Atom *atom, int j)
{
	if (all_hold(group))
	{
		return false;
	}
	const bool codeMatch = atom->code() == code;
	ExitGroup::Flaggable *e = first_entry(group);

	// Until an entrance is chosen, a new atom with the entry's name restarts the group. If an
	// entry was recorded at block 5 and another arrives at block 9 before the group fills,
	// everything gathered since 5 is dropped and 9 becomes the entry.
	if (entrance < 0 && e != nullptr && atom->atomName() == e->name)
	{
		for (ExitGroup::Flaggable &m : group.atoms)
		{
			clear(m);
		}
		record(*e, atom, j);
	}

	for (ExitGroup::Flaggable &m : group.atoms)
	{
		if (!codeMatch && m.belongs)
		{
			continue;
		}
		if (atom->atomName() != m.name)
		{
			continue;
		}
		// An atom from a residue with another code can only be an entry, and only one not flagged
		// as belonging to the ring's residue. This lets a neighbouring residue lead into the ring.
		if (!codeMatch && !m.entry)
		{
			continue;
		}

		if (m.central)
		{
			bool unbonded = false;
			// The centre must be bonded to the plain members already held; otherwise this atom is
			// passed over and those members stay.
			for (const ExitGroup::Flaggable &o : group.atoms)
			{
				if (!o.central && !o.entry && holds(o) && !o.atom->isConnectedToAtom(atom))
				{
					unbonded = true;
				}
			}
			if (unbonded)
			{
				continue;
			}
			record(m, atom, j);
			if (e && holds(*e) && !e->atom->isConnectedToAtom(atom) && residueLocked)
			{
				clear(*e);
			}
			// The first centre recorded while its entry is held decides which residue this copy
			// follows. From then on, plain members from other residues are refused.
			if (e && holds(*e) && !residueLocked)
			{
				residue = atom->residueId();
				residueLocked = true;
				return true;
			}
		}
		else if (m.entry)
		{
			record(m, atom, j);
		}
		else
		{
			if (residueLocked && atom->residueId() != residue)
			{
				continue;
			}
			record(m, atom, j);
		}
	}
	return false;
}

bool RingProgrammer::registerAtom(Atom *atom, int j)
{
	if (atom == nullptr)
	{
		return false;
	}
	bool r = false, t = false;
	for (size_t i = 0; i < groups.size(); i++)
	{
		if (static_cast<int>(i) == entrance)
		{
			continue;
		}
		// The call stands before the || so that it still runs for later groups once r is true; the
		// next line does the same for t.
		r = registerWithGroup(groups[i], atom, j) || r;
		t = isProgramTriggered() || t;
	}
	// Ring atoms are located only once an entrance exists. Those that arrived earlier in the
	// entrance group are picked up by findGroupLocations.
	if (t)
	{
		grabAtomLocation(atom, j);
		if (groupsComplete())
		{
			complete = true;
		}
	}
	return r;
}

// Accepts a group only if each non-central member is bonded to the centre, since matching by name
// alone could combine atoms that are not neighbours. A missing atom fails the test.
bool RingProgrammer::proofSolution(int i)
{
	ExitGroup &g = groups[i];
	Atom *centre = nullptr;
	for (ExitGroup::Flaggable &m : g.atoms)
	{
		if (m.central)
		{
			centre = m.atom;
		}
	}
	for (ExitGroup::Flaggable &m : g.atoms)
	{
		if (m.central)
		{
			continue;
		}
		if (m.atom == nullptr || centre == nullptr || !m.atom->isConnectedToAtom(centre))
		{
			return false;
		}
	}
	return true;
}

// Chooses the entrance once and keeps it. Among full, bonded groups the one reaching back to the
// lowest block wins: blocks 4, 5, 7 beat 6, 7, 8 because 4 is below 6. On a tie the earlier group
// stays.
bool RingProgrammer::isProgramTriggered()
{
	if (entrance >= 0)
	{
		return true;
	}
	int chosen = -1;
	int lowest = INT_MAX;
	for (size_t i = 0; i < groups.size(); i++)
	{
		if (!all_hold(groups[i]) || !proofSolution(static_cast<int>(i)))
		{
			continue;
		}
		int least = INT_MAX;
		for (const ExitGroup::Flaggable &m : groups[i].atoms)
		{
			least = std::min(least, m.index);
		}
		if (least < lowest)
		{
			lowest = least;
			chosen = static_cast<int>(i);
		}
	}
	if (chosen < 0)
	{
		return false;
	}
	entrance = chosen;
	wipeFlagsExcept(entrance);
	findGroupLocations(entrance);
	return true;
}

void RingProgrammer::findGroupLocations(int i)
{
	for (ExitGroup::Flaggable &m : groups[i].atoms)
	{
		grabAtomLocation(m.atom, m.index);
	}
}

// The first block seen for a ring atom name is kept. Atoms of other residues and names outside the
// ring are ignored, so the residue must be locked before this is useful.
void RingProgrammer::grabAtomLocation(Atom *atom, int j)
{
	if (atom == nullptr || ringLocations.count(atom->atomName()))
	{
		return;
	}
	const std::string &name = atom->atomName();
	if (atom->residueId() == residue &&
	    std::find(cyclic.names.begin(), cyclic.names.end(), name) != cyclic.names.end())
	{
		ringLocations[name] = j;
		ringAtomBlocks[atom] = j;
	}
}

// Tells whether an unfilled group is still worth waiting for. Once its centre is held, it is
// needed only if the centre is bonded to an atom with the entry's name; without such a neighbour,
// as at a chain end, the group could never fill and would block completion.
bool RingProgrammer::required(const ExitGroup &group)
{
	const ExitGroup::Flaggable *centre = nullptr, *entry = nullptr;
	for (const ExitGroup::Flaggable &m : group.atoms)
	{
		if (m.central && !centre)
		{
			centre = &m;
		}
		if (m.entry && !entry)
		{
			entry = &m;
		}
	}
	if (centre == nullptr || !holds(*centre))
	{
		return true;
	}
	if (entry == nullptr)
	{
		return false;
	}
	for (size_t i = 0; i < centre->atom->bondLengthCount(); i++)
	{
		if (centre->atom->connectedAtom(static_cast<int>(i))->atomName() == entry->name)
		{
			return true;
		}
	}
	return false;
}

bool RingProgrammer::groupsComplete()
{
	for (const ExitGroup &g : groups)
	{
		if (!all_hold(g) && required(g))
		{
			return false;
		}
	}
	for (const std::string &name : cyclic.names)
	{
		if (!ringLocations.count(name))
		{
			return false;
		}
	}
	return true;
}

// Members sharing an atom with group i survive, because that atom has already passed in the stream
// and would not be offered again. A negative i clears all groups, and testing it first avoids
// indexing with it.
void RingProgrammer::wipeFlagsExcept(int i)
{
	for (size_t k = 0; k < groups.size(); k++)
	{
		if (static_cast<int>(k) == i)
		{
			continue;
		}
		for (ExitGroup::Flaggable &m : groups[k].atoms)
		{
			if (i < 0 || !group_holds_atom(groups[i], m.atom))
			{
				clear(m);
			}
		}
	}
}

// The programme is attached to the highest block of the entrance group, 7 for blocks 4, 5 and 7,
// so that the other entrance atoms come before it.
void RingProgrammer::correctIndexOffset()
{
	if (entrance < 0)
	{
		throw std::runtime_error(no_entrance);
	}
	programBlock = -1;
	for (const ExitGroup::Flaggable &m : groups[entrance].atoms)
	{
		programBlock = std::max(programBlock, m.index);
	}
}

// Drops the pointer to the programme without deleting it, as makeProgram's result is taken over
// elsewhere.
void RingProgrammer::reset()
{
	for (ExitGroup &g : groups)
	{
		for (ExitGroup::Flaggable &m : g.atoms)
		{
			clear(m);
		}
	}
	complete = false;
	entrance = -1;
	programBlock = -1;
	program = nullptr;
	ringLocations.clear();
}

std::string RingProgrammer::status()
{
	std::string text = std::to_string(groups.size()) + " groups, flags: ";
	for (ExitGroup &g : groups)
	{
		text += all_hold(g) ? "1" : "0";
		text += " (";
		for (ExitGroup::Flaggable &m : g.atoms)
		{
			text += std::to_string(m.index);
			text += holds(m) ? ":" + m.atom->desc() + ", " : ", ";
		}
		text += "), ";
	}
	return text + "\n";
}

void RingProgrammer::fixProgramIndices(std::vector<AtomBlock> &blocks, int programIndex)
{
	// Must come first: it sets programBlock, used at the end, and throws before any block is
	// touched when there is no entrance.
	correctIndexOffset();
	const ExitGroup &entry = groups[entrance];
	for (size_t k = 0; k < groups.size(); k++)
	{
		if (static_cast<int>(k) == entrance)
		{
			continue;
		}
		for (ExitGroup::Flaggable &m : groups[k].atoms)
		{
			// Atoms shared with the entrance stay active because the ring is aligned on them.
			// Entry members of other groups are not silenced by this loop either.
			if (!m.entry && m.index >= 0 && !group_holds_atom(entry, m.atom))
			{
				blocks[m.index].silence();
			}
		}
	}
	for (auto &located : ringAtomBlocks)
	{
		if (!group_holds_atom(entry, located.first))
		{
			blocks[located.second].silence();
		}
	}
	blocks[programBlock].program = programIndex;
}

void RingProgrammer::makeProgram(std::vector<AtomBlock> &blocks, int programIndex,
                                 TorsionBasis *basis)
{
	fixProgramIndices(blocks, programIndex);
	RingProgram *prog = new RingProgram(this);
	prog->residue = residue;
	for (const ExitGroup::Flaggable &m : groups[entrance].atoms)
	{
		if (m.central)
		{
			prog->setRingEntranceName(m.name);
		}
	}

	for (auto &located : ringLocations)
	{
		const int g = located.second;
		// Blocks after the programme block are not placed yet, so the ring must supply them; the
		// others serve as alignment targets. With the programme at 7, an atom at 9 gets ring
		// offset 2 and one at 5 gets alignment offset -2.
		if (g > programBlock)
		{
			blocks[g].silenced = true;
			prog->addRingIndex(g - programBlock, located.first);
		}
		else
		{
			prog->addAlignmentIndex(g - programBlock, located.first);
		}
	}

	auto pin = ringLocations.find(pinned);
	Atom *a = (pin == ringLocations.end()) ? nullptr : blocks[pin->second].atom;
	if (a == nullptr)
	{
		delete prog;
		program = nullptr;
		return;
	}
	for (HyperValue *h : a->hyperValues())
	{
		// The index returned by the basis is the one fetchParameters later passes to the sequence
		// to read this torsion.
		prog->setParameterFromBasis(basis->addParameter(h, a), h);
	}

	for (size_t k = 0; k < groups.size(); k++)
	{
		const ExitGroup &g = groups[k];
		if (static_cast<int>(k) == entrance || g.skip)
		{
			continue;
		}
		bool located = true;
		int d = -1;
		for (const ExitGroup::Flaggable &m : g.atoms)
		{
			located = located && m.index >= 0;
			if (m.entry && d < 0)
			{
				d = m.index;
			}
		}
		// An exit is used only if all its members were located. The count guards the lookup below,
		// which would otherwise insert a null node.
		if (!located || d < 0 || !blockGraphs.count(d))
		{
			continue;
		}
		// An exit needs three ancestors in the graph; one nearer an anchor
		// keeps the frame its parent wrote.
		AtomGraph *n = blockGraphs[d];
		AtomGraph *p1 = n->prior;
		AtomGraph *p2 = p1 ? p1->prior : nullptr;
		AtomGraph *p3 = p2 ? p2->prior : nullptr;
		if (!p3 || !graphBlocks.count(p1) || !graphBlocks.count(p2) || !graphBlocks.count(p3))
		{
			continue;
		}
		// These are absolute block indices, unlike the ring offsets above. For an entry at 12
		// whose ancestors sit at 11, 10 and 8, block 11 gets the new frame and 12 inherits the
		// position of 10.
		prog->addBranchIndex(d, graphBlocks[p1], graphBlocks[p2], graphBlocks[p3]);
	}
	program = prog;
}
