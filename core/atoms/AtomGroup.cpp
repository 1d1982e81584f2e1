/*
 * Keeps an ordered list of distinct atoms beside two lookup tables, one by pointer and one by
 * identity, and uses them to find atoms, choose anchors and measure how far derived positions lie
 * from reference ones. Adding or removing an atom has to change the list and both tables together.
 * It also empties the list of possible anchors, which is worked out again from the bonds when next
 * asked for, so restraints should be in place before that. Several methods pass the group's lists
 * to free functions that work on plain atom vectors.
 */
#include "core/atoms/AtomGroup.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/atoms/Atom.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/bonded_pieces.h"
#include "core/files/PdbFile.h"
#include "core/utils/FileReader.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The connected pieces are not copied because each group deletes its own, and two owners would
// delete them twice.
AtomGroup::AtomGroup(const AtomGroup &o)
: HasResponder<Responder<AtomGroup>>(o), HasBondstraints(o), _atoms(o._atoms), _possibleAnchors(o._possibleAnchors),
  _transformedAnchors(o._transformedAnchors), _members(o._members),
  _byDesc(o._byDesc), _chosenAnchor(o._chosenAnchor)
{
}

AtomGroup::~AtomGroup()
{
	// No refinement thread may outlive the group it works on.
	cancelRefinement();
	// Cancelling only asks the thread to stop; this waits for it, and has to come before the
	// pieces it may be working on are deleted below.
	cleanupRefinement();
	deleteBondstraints();
	for (std::vector<AtomGroup *> &list : _connected)
	{
		for (AtomGroup *piece : list)
		{
			delete piece;
		}
		list.clear();
	}
}

void AtomGroup::add(Atom *atom)
{
	/* a member is found under its identity; one whose identity changed
	 * since it was added is not, and its new entry is taken back */
	if (!atom || _byDesc.findOrInsert(atom))
	{
		return;
	}
	// Reached when the identity is new. An atom added as residue 25 and since renumbered to 26
	// gets past the identity table, but its pointer is already known here.
	if (!_members.insert(atom, true))
	{
		_byDesc.erase(atom, atom->identity());
		return;
	}

	_atoms.push_back(atom);
	addBondstraintsFrom(atom);
	// A new atom can alter which atoms are terminal, so the cached anchors are dropped.
	_possibleAnchors.clear();
}

void AtomGroup::reserve(size_t n)
{
	_atoms.reserve(n);
	_members.reserve(n);
	_byDesc.reserve(n);
}

void AtomGroup::add(AtomGroup *other)
{
	add(other->_atoms);
}

namespace
{
bool same_residue(const Atom *a, const Atom *b)
{
	// Names are shared copies, so comparing addresses is enough and avoids comparing text. A wrong
	// "no" would merely cost one more prefetch.
	return &a->chain() == &b->chain() && &a->code() == &b->code()
	       && a->residueId().num == b->residueId().num
	       && a->residueId().insert == b->residueId().insert;
}
}

void AtomGroup::add(const std::vector<Atom *> &atoms)
{
	/* the table lines of an atom a few places on are asked for while this
	 * one is added, so the waits for memory overlap; a residue's
	 * identities share a line */
	constexpr size_t ahead = 8;
	auto ask = [&](size_t i)
	{
		_members.prefetch(atoms[i]);
		if (atoms[i] && (i == 0 || !atoms[i - 1]
		                 || !same_residue(atoms[i], atoms[i - 1])))
		{
			_byDesc.prefetch(atoms[i]);
		}
	};

	// Asks for the first eight atoms, after which the main loop asks for atom i + 8 while adding
	// atom i. With ten atoms, 0 to 7 are asked for here, 8 and 9 during the first two additions.
	for (size_t i = 0; i < ahead && i < atoms.size(); i++)
	{
		ask(i);
	}
	for (size_t i = 0; i < atoms.size(); i++)
	{
		if (i + ahead < atoms.size())
		{
			ask(i + ahead);
		}
		add(atoms[i]);
	}
}

AtomGroup &AtomGroup::operator-=(Atom *atom)
{
	auto it = std::find(_atoms.begin(), _atoms.end(), atom);
	if (it == _atoms.end())
	{
		return *this;
	}

	_atoms.erase(it);
	_members.erase(atom);
	_byDesc.erase(atom, atom->identity());
	_possibleAnchors.clear();
	return *this;
}

void AtomGroup::remove(AtomGroup *other)
{
	// Iterates over a copy, since the other group may be this one and removal shifts the elements
	// of its list.
	std::vector<Atom *> copy = other->_atoms;
	for (Atom *atom : copy)
	{
		*this -= atom;
	}
}

bool AtomGroup::hasAtom(Atom *atom) const
{
	if (_members.contains(atom))
	{
		return true;
	}
	// A different object with the same identity also counts as a member.
	return atom && _byDesc.find(atom->identity());
}

Atom *AtomGroup::atomWithIdentity(const std::string &identity) const
{
	return _byDesc.find(identity);
}

Atom *AtomGroup::firstAtomWithName(std::string name) const
{
	to_upper(name);
	for (Atom *atom : _atoms)
	{
		if (atom->atomName() == name)
		{
			return atom;
		}
	}
	return nullptr;
}

std::vector<Atom *> AtomGroup::atomsWithName(std::string name) const
{
	to_upper(name);
	std::vector<Atom *> found;
	for (Atom *atom : _atoms)
	{
		if (atom->atomName() == name)
		{
			found.push_back(atom);
		}
	}
	return found;
}

Atom *AtomGroup::atomByDesc(std::string text) const
{
	// Residues 52 and 52A can share a description, in which case the first in group order is
	// returned.
	for (Atom *atom : _atoms)
	{
		if (atom->desc() == text)
		{
			return atom;
		}
	}
	return nullptr;
}

Atom *AtomGroup::atomByIdName(const ResidueId &id, std::string name,
                              std::string chain) const
{
	to_upper(name);
	for (Atom *atom : _atoms)
	{
		// An empty chain matches every chain.
		if (!chain.empty() && chain != atom->chain())
		{
			continue;
		}
		if (!(atom->residueId() == id))
		{
			continue;
		}
		if (name.empty() && atom->isReporterAtom())
		{
			return atom;
		}
		if (atom->atomName() == name)
		{
			return atom;
		}
	}
	return nullptr;
}

int AtomGroup::monomerType(const ResidueId &id)
{
	for (Atom *atom : _atoms)
	{
		const std::string &n = atom->atomName();
		if ((n == "CA" || n == "N" || n == "C") && atom->residueId() == id)
		{
			return 0;
		}
		if (n == "O5'" || n == "C5'" || n == "C4'" || n == "C3'" || n == "O3'")
		{
			return 1;
		}
	}
	return 2;
}

void AtomGroup::getLimitingResidues(int *first, int *last)
{
	limiting_residues(_atoms, first, last);
}

void limiting_residues(const std::vector<Atom *> &atoms, int *first, int *last)
{
	if (atoms.empty())
	{
		*first = 0;
		*last = 0;
		return;
	}

	*first = INT_MAX;
	*last = -INT_MAX;
	for (Atom *atom : atoms)
	{
		if (atom->isHetatm())
		{
			continue;
		}
		int num = atom->residueId().num;
		*first = std::min(*first, num);
		*last = std::max(*last, num);
	}
}

Sequence *AtomGroup::sequence()
{
	// Called for its side effect: it fills the anchor list if that is empty.
	possibleAnchorCount();
	return sequence_of(_atoms, _possibleAnchors);
}

Sequence *sequence_of(const std::vector<Atom *> &atoms,
                      const std::vector<Atom *> &anchors)
{
	// Modified residues (a selenomethionine at the N terminus) are hetero
	// atoms in PDB files, yet start the chain: the residue table knows them.
	int lowest = 0;
	if (!atoms.empty())
	{
		// If no atom qualifies below, this value stays, no ordinary residue number matches it, and
		// the lowest-numbered anchor is used.
		lowest = INT_MAX;
		for (Atom *atom : atoms)
		{
			if (!atom->isHetatm() || tabulated_letter(atom->code()) != ' ')
			{
				lowest = std::min(lowest, atom->residueId().num);
			}
		}
	}

	// The first anchor at the lowest polymer residue, else the first of the
	// lowest-numbered anchors.
	Atom *anchor = nullptr;
	Atom *lowestAnchor = nullptr;
	for (Atom *a : anchors)
	{
		if (a->residueId().num == lowest)
		{
			anchor = a;
			break;
		}
		// The strict comparison keeps the earlier anchor on a tie. If the lowest polymer residue
		// is 1 but the anchors sit at 4, 2 and 2, the first one at 2 is chosen.
		if (!lowestAnchor || a->residueId().num < lowestAnchor->residueId().num)
		{
			lowestAnchor = a;
		}
	}
	if (anchor == nullptr)
	{
		anchor = lowestAnchor;
	}

	return new Sequence(anchor);
}

AtomGroup AtomGroup::extractFragment(Sequence seq)
{
	AtomGroup fragment;
	for (Atom *atom : _atoms)
	{
		for (Residue &r : seq.residues())
		{
			if (r.id() == atom->residueId())
			{
				fragment.add(atom);
				// One match is enough; atoms are the outer loop so that the fragment keeps the
				// group's order.
				break;
			}
		}
	}
	return fragment;
}

std::vector<Atom *> possible_anchors(const std::vector<Atom *> &atoms)
{
	if (atoms.size() == 1)
	{
		return atoms;
	}

	std::vector<Atom *> hydrogens, interior, terminal;
	for (Atom *atom : atoms)
	{
		if (atom->elementSymbol() == "H")
		{
			hydrogens.push_back(atom);
			continue;
		}

		// Counts bonded neighbours other than hydrogen. In a backbone N-CA-C, a first N bonded
		// only to CA counts one and is terminal, while CA counts two and is interior. An atom
		// without bonds counts zero, so it is terminal too.
		int heavy = 0;
		for (size_t j = 0; j < atom->bondLengthCount(); j++)
		{
			if (atom->connectedAtom(j)->elementSymbol() != "H")
			{
				heavy++;
			}
		}
		(heavy >= 2 ? interior : terminal).push_back(atom);
	}

	if (!terminal.empty())
	{
		return terminal;
	}
	if (!interior.empty())
	{
		return interior;
	}
	return hydrogens;
}

void AtomGroup::findPossibleAnchors()
{
	_possibleAnchors = possible_anchors(_atoms);
}

Atom *AtomGroup::possibleAnchor(int i)
{
	if (_possibleAnchors.empty())
	{
		findPossibleAnchors();
	}
	// Still empty after the search only when the group has no atoms. Otherwise i must be below
	// possibleAnchorCount(), as it is not checked.
	if (_possibleAnchors.empty())
	{
		return nullptr;
	}
	return _possibleAnchors[i];
}

size_t AtomGroup::possibleAnchorCount()
{
	if (_possibleAnchors.empty())
	{
		findPossibleAnchors();
	}
	return _possibleAnchors.size();
}

Atom *AtomGroup::chosenAnchor(bool lowest)
{
	// The first choice is kept, so the flag matters only while no anchor is set;
	// setChosenAnchor(nullptr) lets it choose afresh.
	if (_chosenAnchor)
	{
		return _chosenAnchor;
	}

	size_t count = possibleAnchorCount();
	if (count == 0)
	{
		return nullptr;
	}

	_chosenAnchor = anchor_by_residue(_possibleAnchors, lowest);
	return _chosenAnchor;
}

Atom *anchor_by_residue(const std::vector<Atom *> &anchors, bool lowest)
{
	int best = lowest ? INT_MAX : -INT_MAX;
	Atom *choice = nullptr;
	for (Atom *anchor : anchors)
	{
		int num = anchor->residueId().num;
		// Strict comparisons keep the first anchor among equals, in either direction.
		if ((lowest && num < best) || (!lowest && num > best))
		{
			best = num;
			choice = anchor;
		}
	}
	return choice;
}

void AtomGroup::addTransformedAnchor(Atom *anchor, glm::mat4 m)
{
	anchor->setTransformation(m);
	_transformedAnchors.push_back(anchor);
}

namespace
{
// Sorts atoms without a symmetry source before those with one, whatever their residue numbers:
// residue 7 precedes a symmetry copy of residue 2. Copies follow the order of their sources, and
// copies of one source are told apart by description.
bool residue_order(Atom *a, Atom *b)
{
	if (a->symmetrySource())
	{
		if (!b->symmetrySource())
		{
			return false;
		}
		if (a->symmetrySource() == b->symmetrySource())
		{
			return a->desc() < b->desc();
		}
		return residue_order(a->symmetrySource(), b->symmetrySource());
	}
	if (b->symmetrySource())
	{
		return true;
	}

	const ResidueId &ra = a->residueId();
	const ResidueId &rb = b->residueId();
	if (ra.num != rb.num)
	{
		return ra.num < rb.num;
	}
	if (ra.insert != rb.insert)
	{
		return ra.insert < rb.insert;
	}
	return a->atomNum() < b->atomNum();
}
}

void AtomGroup::orderByResidueId()
{
	std::sort(_atoms.begin(), _atoms.end(), residue_order);
	// Renumbers from zero only after sorting, because the old atom numbers break ties within a
	// residue.
	for (size_t i = 0; i < _atoms.size(); i++)
	{
		_atoms[i]->setAtomNum(i);
	}
}

float AtomGroup::rmsd() const
{
	double sum = 0;
	double count = 0;
	for (Atom *atom : _atoms)
	{
		if (atom->elementSymbol() == "H")
		{
			continue;
		}
		glm::vec3 diff = atom->initialPosition() - atom->derivedPosition();
		sum += glm::dot(diff, diff);
		count++;
	}
	// Offsets of 3 and 4 on two atoms give sqrt((9 + 16) / 2), about 3.54. Without any atom other
	// than hydrogen this is 0 / 0, hence NaN.
	return sqrt(sum / count);
}

glm::vec3 AtomGroup::initialCentre() const
{
	glm::vec3 sum(0.f);
	for (Atom *atom : _atoms)
	{
		sum += atom->initialPosition();
	}
	return sum / (float)_atoms.size();
}

float AtomGroup::residualAgainst(std::string name)
{
	double sum = 0;
	double count = 0;
	for (Atom *atom : _atoms)
	{
		if (!atom->isMainChain())
		{
			continue;
		}
		const glm::vec3 &p = atom->otherPositions()[name].pos.ave;
		// A NaN x marks a position to leave out; the atom then enters neither the sum nor the
		// count, so it does not dilute the mean.
		if (std::isnan(p.x))
		{
			continue;
		}
		glm::vec3 diff = p - atom->derivedPosition();
		sum += glm::dot(diff, diff);
		count++;
	}
	return sqrt(sum / count);
}

void AtomGroup::writeToFile(std::string filename)
{
	PdbFile::writeAtoms(this, filename, false);
}
