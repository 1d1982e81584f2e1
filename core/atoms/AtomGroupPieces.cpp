// The group operations that need the torsion engine: bonded pieces and
// recalculation of derived positions.
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/PointerIndex.h"
#include "core/atoms/bonded_pieces.h"
#include "core/engine/AlignmentTool.h"
#include "core/engine/Grapher.h"
#include "core/utils/Line.h"

namespace
{
// The classes of findPossibleAnchors, in the order it prefers them.
enum AnchorKind : uint8_t { Terminal, Interior, Hydrogen };

/* the element's text is compared without measuring a C string each time */
bool is_hydrogen(Atom *atom)
{
	const std::string &e = atom->elementSymbol();
	return e.size() == 1 && e[0] == 'H';
}

AnchorKind anchor_kind(Atom *atom)
{
	if (is_hydrogen(atom))
	{
		return Hydrogen;
	}
	int heavy = 0;
	for (size_t j = 0; j < atom->bondLengthCount(); j++)
	{
		if (!is_hydrogen(atom->connectedAtom(j)))
		{
			heavy++;
		}
	}
	return heavy >= 2 ? Interior : Terminal;
}
}

namespace
{
// One atom a piece takes in: a member, or (`foreign`) an atom that is not
// one but shares its identity with a member not yet in a piece.
struct PieceAtom
{
	Atom *atom;
	bool foreign;
};

/* The walk a whole-structure grapher makes from an anchor, without its
 * nodes: an atom joins once, when first met; the last one met is extended
 * first, through its first four bonds. Members are taken in the order met,
 * so a piece holds the atoms a grapher's atom list would give it. */
class PieceWalk
{
public:
	PieceWalk(AtomGroup &group, bool onlyPreferred)
	: _group(group), _onlyPreferred(onlyPreferred),
	  _atoms(group.atomVector()), _taken(_atoms.size(), 0),
	  _met(_atoms.size(), 0), _left(_atoms.size())
	{
		_where.reserve(_atoms.size());
		for (size_t i = 0; i < _atoms.size(); i++)
		{
			_where.insert(_atoms[i], i);
		}
	}

	size_t left() const { return _left; }
	bool taken(size_t i) const { return _taken[i]; }

	std::vector<PieceAtom> grow(Atom *anchor)
	{
		_walk++;
		std::vector<PieceAtom> piece;
		meet(anchor, piece);
		_stack.clear();
		_stack.push_back({anchor, nullptr});
		while (!_stack.empty())
		{
			auto [atom, parent] = _stack.back();
			_stack.pop_back();
			const size_t bonds = atom->bondLengthCount();
			if (bonds > 4)
			{
				Line() << "Warning: " << atom->desc() << " has " << bonds
				       << " bonds; only the first four are followed";
			}
			for (size_t i = 0; i < bonds && i < 4; i++)
			{
				Atom *next = atom->connectedAtom(static_cast<int>(i));
				if (next == parent ||
				    (_onlyPreferred && !Grapher::preferredConnection(atom, next)) ||
				    !meet(next, piece))
				{
					continue;
				}
				_stack.push_back({next, atom});
			}
		}
		return piece;
	}

private:
	/* false when this walk met the atom before */
	bool meet(Atom *atom, std::vector<PieceAtom> &piece)
	{
		if (const size_t *at = _where.find(atom))
		{
			if (_met[*at] == _walk)
			{
				return false;
			}
			_met[*at] = _walk;
			if (!_taken[*at])
			{
				piece.push_back({atom, false});
				_taken[*at] = 1;
				_left--;
			}
			return true;
		}
		if (uint32_t *walk = _metOutside.find(atom))
		{
			if (*walk == _walk)
			{
				return false;
			}
			*walk = _walk;
		}
		else
		{
			_metOutside.insert(atom, _walk);
		}
		/* as hasAtom() would say of it */
		Atom *same = _group.atomWithIdentity(atom->identity());
		const size_t *at = same ? _where.find(same) : nullptr;
		if (at && !_taken[*at])
		{
			piece.push_back({atom, true});
		}
		return true;
	}

	AtomGroup &_group;
	const bool _onlyPreferred;
	const std::vector<Atom *> &_atoms;
	PointerIndex<Atom, size_t> _where;
	std::vector<char> _taken;
	/* per member, and for atoms met outside the group, the last walk that
	 * met it */
	std::vector<uint32_t> _met;
	PointerIndex<Atom, uint32_t> _metOutside;
	uint32_t _walk = 0;
	size_t _left;
	std::vector<std::pair<Atom *, Atom *>> _stack;
};

/* Each piece grows from the anchor that the atoms not yet in a piece would
 * offer first: the first terminal heavy atom left, else the first interior
 * one, else the first hydrogen. An atom's class does not change as others
 * are taken, so one cursor per class finds it. */
std::vector<std::vector<PieceAtom>> walk_pieces(AtomGroup &group,
                                                bool onlyPreferred)
{
	const std::vector<Atom *> &atoms = group.atomVector();
	const size_t n = atoms.size();
	std::vector<AnchorKind> kind(n);
	for (size_t i = 0; i < n; i++)
	{
		kind[i] = anchor_kind(atoms[i]);
	}
	PieceWalk walk(group, onlyPreferred);
	size_t cursor[3] = {0, 0, 0};
	auto first_left = [&](AnchorKind k) -> Atom *
	{
		size_t &i = cursor[k];
		while (i < n && (walk.taken(i) || kind[i] != k))
		{
			i++;
		}
		return i < n ? atoms[i] : nullptr;
	};

	std::vector<std::vector<PieceAtom>> pieces;
	while (walk.left() > 0)
	{
		Atom *anchor = first_left(Terminal);
		anchor = anchor ? anchor : first_left(Interior);
		anchor = anchor ? anchor : first_left(Hydrogen);

		std::vector<PieceAtom> piece = walk.grow(anchor);
		if (piece.empty())
		{
			break;
		}
		pieces.push_back(std::move(piece));
	}
	return pieces;
}
}

bool bonded_atom_lists(AtomGroup &group, bool onlyPreferred,
                       std::vector<std::vector<Atom *>> &pieces)
{
	std::vector<std::vector<PieceAtom>> walked = walk_pieces(group, onlyPreferred);
	std::vector<std::vector<Atom *>> lists;
	lists.reserve(walked.size());
	for (const std::vector<PieceAtom> &piece : walked)
	{
		lists.emplace_back();
		lists.back().reserve(piece.size());
		for (const PieceAtom &p : piece)
		{
			if (p.foreign)
			{
				return false;
			}
			lists.back().push_back(p.atom);
		}
	}
	pieces = std::move(lists);
	return true;
}

std::vector<AtomGroup *> &AtomGroup::connectedGroups(bool onlyPreferred)
{
	std::lock_guard<std::mutex> lock(_piecesMutex);
	std::vector<AtomGroup *> &cached = _connected[onlyPreferred ? 1 : 0];
	if (!cached.empty())
	{
		return cached;
	}

	std::vector<AtomGroup *> pieces;
	for (const std::vector<PieceAtom> &walked : walk_pieces(*this, onlyPreferred))
	{
		AtomGroup *piece = new AtomGroup();
		piece->setInheritsAll(true);
		for (const PieceAtom &p : walked)
		{
			piece->add(p.atom);
		}
		if (piece->size() == 0)
		{
			delete piece;
			break;
		}
		pieces.push_back(piece);
	}

	cached = pieces;
	return cached;
}

void AtomGroup::deleteConnectedGroups()
{
	cancelRefinement();
	cleanupRefinement();
	std::lock_guard<std::mutex> lock(_piecesMutex);
	for (std::vector<AtomGroup *> &list : _connected)
	{
		for (AtomGroup *piece : list)
		{
			delete piece;
		}
		list.clear();
	}
}

bool AtomGroup::recalculate()
{
	try
	{
		// The engine grows its graphs through preferred bonds only, so disulfides
		// and links between chains are closures, not paths between pieces.
		std::vector<AtomGroup *> &pieces = connectedGroups(true);
		for (AtomGroup *piece : pieces)
		{
			// Waters, ions, unknown ligands and other pieces too small to
			// superpose are not rebuilt and keep their deposited positions.
			if (!AlignmentTool::rebuildable(*piece))
			{
				AlignmentTool::keepInitialPositions(*piece);
				continue;
			}
			Atom *anchor = piece->chosenAnchor(true);
			AlignmentTool tool(piece);
			if (!anchor->transformationSet())
			{
				tool.run(anchor, false);
			}
			if (!tool.recalculateAll())
			{
				throw std::runtime_error(tool.lastError);
			}
		}
	}
	catch (const std::runtime_error &err)
	{
		Line() << "Giving up: " << err.what();
		return false;
	}
	return true;
}
