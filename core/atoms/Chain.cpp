#include "core/atoms/Chain.h"
#include "core/atoms/Atom.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/HyperValue.h"
#include "core/atoms/bonded_pieces.h"
#include "core/engine/Grapher.h"
#include "core/entities/Sequence.h"

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

Chain::~Chain()
{
	delete _fullSequence;
}

void Chain::add(Atom *atom)
{
	if (atom == nullptr || atom->chain() != _chainId)
	{
		return;
	}

	AtomGroup::add(atom);

	for (BondAngle *angle : atom->bondAngles())
	{
		addBondstraint(angle);
	}
	for (HyperValue *value : atom->hyperValues())
	{
		addBondstraint(value);
	}
	for (BondTorsion *torsion : atom->bondTorsions())
	{
		if (!torsion->spansMultipleChains() || torsion->atomIsCentral(atom))
		{
			addBondstraint(torsion);
		}
	}
}

namespace
{
// Whether bonds lead from the atoms to one with more than four bonds, the
// only atoms growing graphs from them says anything about.
bool reaches_crowded_atom(const std::vector<Atom *> &atoms)
{
	std::unordered_set<Atom *> seen(atoms.begin(), atoms.end());
	std::vector<Atom *> todo(atoms.begin(), atoms.end());
	while (!todo.empty())
	{
		Atom *atom = todo.back();
		todo.pop_back();
		const size_t bonds = atom->bondLengthCount();
		if (bonds > 4)
		{
			return true;
		}
		for (size_t i = 0; i < bonds; i++)
		{
			Atom *next = atom->connectedAtom((int)i);
			if (seen.insert(next).second)
			{
				todo.push_back(next);
			}
		}
	}
	return false;
}
}

void Chain::assignMainChain()
{
	/* the graphs are grown for their warnings alone: without an atom to
	 * warn about, neither the pieces nor their graphs need be made */
	if (!reaches_crowded_atom(atomVector()))
	{
		return;
	}
	for (AtomGroup *piece : connectedGroups(false))
	{
		if (piece->size() < 2)
		{
			continue;
		}
		Atom *anchor = piece->chosenAnchor(true);
		piece->setChosenAnchor(nullptr);

		Grapher grapher;
		AnchorExtension ext;
		ext.atom = anchor;
		ext.extension = WholeStructure;
		grapher.generateGraphs(ext);
	}
}

Sequence *Chain::fullSequence()
{
	std::lock_guard<std::mutex> lock(_sequenceMutex);
	if (_fullSequence)
	{
		return _fullSequence;
	}

	// The pieces' atoms are enough: the pieces, which gather every
	// restraint of their atoms, are not made for this.
	std::vector<std::vector<Atom *>> pieces;
	if (!bonded_atom_lists(*this, true, pieces))
	{
		pieces.clear();
		for (AtomGroup *piece : connectedGroups(true))
		{
			pieces.push_back(piece->atomVector());
		}
	}

	// One sequence per first residue number; the longer piece wins a tie.
	std::map<int, std::unique_ptr<Sequence>> byFirst;
	for (const std::vector<Atom *> &piece : pieces)
	{
		int first = 0, last = 0;
		limiting_residues(piece, &first, &last);
		std::unique_ptr<Sequence> seq(sequence_of(piece, possible_anchors(piece)));
		auto it = byFirst.find(first);
		if (it == byFirst.end())
		{
			byFirst[first] = std::move(seq);
		}
		else if (seq->size() > it->second->size())
		{
			it->second = std::move(seq);
		}
	}

	_fullSequence = new Sequence();
	for (auto it = byFirst.begin(); it != byFirst.end(); ++it)
	{
		Sequence *seq = it->second.get();
		// Single-residue pieces (bound ions, waters) join only when alone.
		if (byFirst.size() == 1 || seq->size() > 1)
		{
			*_fullSequence += seq;
		}

		auto next = std::next(it);
		if (next == byFirst.end() || seq->size() <= 1 ||
		    next->second->size() <= 1)
		{
			continue;
		}

		int from = seq->residues().back().id().num + 1;
		int to = next->second->residues().front().id().num;
		for (int num = from; num < to; num++)
		{
			*_fullSequence += Residue(ResidueId(std::to_string(num)), " ", _chainId);
		}
	}

	return _fullSequence;
}
