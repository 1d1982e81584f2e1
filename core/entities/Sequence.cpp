/*
 * Holds a chain's residues in order and links them to the master sequence of its entity. Residues
 * come from letters, from other sequences or from a walk over the bonds around an anchor atom.
 * After mapFromMaster(), _master runs parallel to _residues with a copy of each matching master
 * residue, or a placeholder. The two pointer maps serve the lookups in both directions, and
 * remapFromMaster() rebuilds them from those copies when they are empty. Table headers are read
 * off the residues, and torsionsFromMapped() fills in angles through the maps.
 */
#include "core/entities/Sequence.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/AtomsFromSequence.h"
#include "core/data/RTAngles.h"
#include "core/engine/Grapher.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Entity.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/SequenceComparison.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <gemmi/resinfo.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdlib>

Sequence::Sequence(std::string letters, int offset)
{
	// The earlier edition numbers every sequence from 1.
	if (earlier_edition())
	{
		offset = 0;
	}
	// With offset 10, "AG" becomes ALA 11 and GLY 12; a letter without an expansion still takes
	// its number, as UNK.
	for (size_t i = 0; i < letters.size(); i++)
	{
		char c = (char)toupper((unsigned char)letters[i]);
		const char *code = gemmi::expand_protein_one_letter(c);
		ResidueId id(offset + (int)i + 1);
		*this += Residue(id, code ? code : "UNK", " ");
	}
}

Sequence::Sequence(Atom *anchor) : _anchor(anchor)
{
	if (_anchor)
	{
		findSequence();
	}
}

// The pointer maps are not copied, since they hold addresses of other's residues; they are rebuilt
// from _master on demand. housekeeping() points the copied residues and the id map at this object.
Sequence::Sequence(const Sequence &other)
: IndexedSequence(other), _residues(other._residues), _master(other._master),
  _anchor(other._anchor), _entity(other._entity),
  _entityName(other._entityName)
{
	housekeeping();
}

namespace
{
// A set of atoms by address, open addressing: the walk below asks it once
// per bond, where a node-based set would allocate per atom.
class AtomMarks
{
public:
	// The size must stay a power of two, because slot() uses size minus one as a bit mask.
	AtomMarks() : _slots(256, nullptr) {}

	/** True when the atom was not marked before. */
	bool mark(Atom *atom)
	{
		// At most half the slots are filled, so a probe meets an empty one and ends. With 256
		// slots, 128 atoms fit and the next call doubles the table.
		if ((_count + 1) * 2 > _slots.size())
		{
			grow();
		}
		size_t i = slot(atom);
		if (_slots[i] == atom)
		{
			return false;
		}
		_slots[i] = atom;
		_count++;
		return true;
	}

private:
	size_t slot(Atom *atom) const
	{
		const size_t mask = _slots.size() - 1;
		// This groups as multiply, shift, then mask. The low address bits vary little between
		// aligned objects, so they are dropped, and the slot is taken from higher bits of the
		// product.
		size_t i = (reinterpret_cast<uintptr_t>(atom) >> 4) * 0x9E3779B97F4A7C15ull
		           >> 20 & mask;
		// Stopping at the first empty slot is correct because marks are not removed one by one.
		while (_slots[i] != nullptr && _slots[i] != atom)
		{
			i = (i + 1) & mask;
		}
		return i;
	}

	void grow()
	{
		std::vector<Atom *> old(_slots.size() * 2, nullptr);
		// After the swap, old holds the former entries and _slots is the larger empty table. Each
		// atom is placed again because its slot depends on the mask; _count does not change.
		old.swap(_slots);
		for (Atom *a : old)
		{
			if (a != nullptr)
			{
				_slots[slot(a)] = a;
			}
		}
	}

	std::vector<Atom *> _slots;
	size_t _count = 0;
};

// One node of the tree grown from the anchor; a node's children were
// grown together, so they stand side by side in the node list.
struct WalkNode
{
	Atom *atom = nullptr;
	Atom *parent = nullptr;
	// The children are the node list's indices from firstChild up to, but not including, endChild.
	// Indices stay valid when the list reallocates.
	size_t firstChild = 0;
	size_t endChild = 0;
};

// The tree a whole-structure grapher grows from the anchor along preferred
// bonds (last grown, first extended; an atom joins once, when first met).
std::vector<WalkNode> grow_tree(Atom *anchor)
{
	std::vector<WalkNode> nodes;
	AtomMarks marks;
	nodes.push_back(WalkNode{anchor, nullptr, 0, 0});
	marks.mark(anchor);
	std::vector<size_t> stack{0};
	while (!stack.empty())
	{
		const size_t n = stack.back();
		stack.pop_back();
		// Both pointers are copied out because push_back() below may move the nodes.
		Atom *atom = nodes[n].atom;
		Atom *parent = nodes[n].parent;
		const size_t bonds = atom->bondLengthCount();
		// Children are only extended after this node's loop ends, which keeps them adjacent.
		nodes[n].firstChild = nodes.size();
		nodes[n].endChild = nodes.size();
		if (bonds == 0)
		{
			continue;
		}
		if (bonds > 4)
		{
			Line() << "Warning: " << atom->desc() << " has " << bonds
			       << " bonds; only the first four are followed";
		}
		for (size_t i = 0; i < bonds && i < 4; i++)
		{
			Atom *candidate = atom->connectedAtom((int)i);
			// mark() has to come last, as it records the atom. A candidate refused by
			// preferredConnection() stays unmarked and can still join through another bond.
			if (candidate == parent ||
			    !Grapher::preferredConnection(atom, candidate) ||
			    !marks.mark(candidate))
			{
				continue;
			}
			nodes.push_back(WalkNode{candidate, atom, 0, 0});
			nodes[n].endChild = nodes.size();
			stack.push_back(nodes.size() - 1);
		}
	}
	return nodes;
}

// Of the nodes met first outside the residue, searching breadth first
// through the residue's own nodes, the one of the lowest residue id (the
// last met among equals); none when the residue is the last.
size_t next_residue_node(const std::vector<WalkNode> &nodes, size_t from)
{
	// The node count stands for "no node", which also ends the loop in findSequence().
	const size_t none = nodes.size();
	const ResidueId &start = nodes[from].atom->residueId();
	size_t best = none;
	std::vector<size_t> queue{from};
	for (size_t head = 0; head < queue.size(); head++)
	{
		const WalkNode &n = nodes[queue[head]];
		for (size_t c = n.firstChild; c < n.endChild; c++)
		{
			const ResidueId &id = nodes[c].atom->residueId();
			if (id == start)
			{
				// Only nodes of the same residue are searched further. If they lead to residues 7
				// and 6, the node in 6 is returned and nothing beyond either is looked at.
				queue.push_back(c);
			}
			else if (best == none || !(nodes[best].atom->residueId() < id))
			{
				best = c;
			}
		}
	}
	return best;
}
}

void Sequence::findSequence()
{
	// A chain's residues follow its peptide bonds, not its disulfides.
	std::vector<WalkNode> nodes = grow_tree(_anchor);
	// Node 0 is the anchor, so its residue comes first. Each step enters one further residue and
	// moves down the tree, so the loop ends; residues on branches not chosen are left out.
	for (size_t n = 0; n < nodes.size(); n = next_residue_node(nodes, n))
	{
		Atom *atom = nodes[n].atom;
		_residues.push_back(Residue(atom->residueId(), atom->code(),
		                            atom->chain()));
	}
	housekeeping();
}

void Sequence::housekeeping()
{
	_idMap.clear();
	for (Residue &r : _residues)
	{
		r.setSequence(this);
		// insert() keeps the first entry, so for a repeated id residueForId() finds the earliest
		// residue, as residueLike() does.
		_idMap.insert(std::make_pair(r.id(), &r));
	}
}

Sequence &Sequence::operator+=(const Residue &residue)
{
	_residues.push_back(residue);
	Residue &added = _residues.back();
	added.setSequence(this);
	// The map keeps the new element's address, so push_back() must not move residues already held.
	_idMap.insert(std::make_pair(added.id(), &added));
	return *this;
}

// other must be a different sequence, as its residues are read while this one grows. The pointer
// maps are not extended.
Sequence &Sequence::operator+=(Sequence *other)
{
	for (const Residue &r : other->_residues)
	{
		*this += r;
	}
	for (const Residue &r : other->_master)
	{
		_master.push_back(r);
	}
	return *this;
}

std::string Sequence::str() const
{
	const bool earlier = earlier_edition();
	std::string text;
	text.reserve(_residues.size());
	for (const Residue &r : _residues)
	{
		// Placeholders and untabulated codes become X, so the text has one letter per residue. MSE
		// reads M here, against the lower-case m of one_letter_code(), unless earlier_edition() is
		// true.
		char letter = r.nothing() ? ' ' : tabulated_letter(r.code());
		if (earlier && islower((unsigned char)letter))
		{
			letter = ' ';
		}
		text += (letter == ' ') ? 'X' : (char)toupper((unsigned char)letter);
	}
	return text;
}

size_t Sequence::torsionCount() const
{
	size_t sum = 0;
	for (const Residue &r : _residues)
	{
		sum += r.torsionCount();
	}
	return sum;
}

size_t Sequence::modelledResidueCount() const
{
	size_t count = 0;
	for (const Residue &r : _residues)
	{
		count += r.nothing() ? 0 : 1;
	}
	return count;
}

Residue *Sequence::residue(int row, int index)
{
	if (index < 0 || index >= (int)_residues.size())
	{
		return nullptr;
	}
	return &_residues[index];
}

bool Sequence::hasResidue(int row, int index)
{
	return index >= 0 && index < (int)_residues.size();
}

std::string Sequence::displayString(int row, int index)
{
	// There is no bounds check, so index must satisfy hasResidue(); row is ignored.
	return _residues[index].one_letter_code();
}

Residue *Sequence::residueLike(const ResidueId &id)
{
	// This scan reads the residues as they are now, whereas residueForId() relies on the map from
	// the last housekeeping() or append.
	for (Residue &r : _residues)
	{
		if (r.id() == id)
		{
			return &r;
		}
	}
	return nullptr;
}

Residue *Sequence::residueForId(const ResidueId &id)
{
	auto it = _idMap.find(id);
	return it == _idMap.end() ? nullptr : it->second;
}

bool Sequence::torsionByName(std::string name, Residue **out)
{
	if (name.size() < 2 || name[0] != 't')
	{
		return false;
	}

	// atoi() stops at the first non-digit, so "t23:C-N-CA-C" gives 23. True means only that the
	// name has the right form: *out is null when no residue matches.
	ResidueId id(atoi(name.c_str() + 1));
	*out = residueLike(id);
	return true;
}

Entity *Sequence::entity()
{
	// The name is resolved on first need and tried again on later calls for as long as no entity
	// is found.
	if (_entity == nullptr && !_entityName.empty())
	{
		_entity = Entity::byName(_entityName);
	}
	return _entity;
}

void Sequence::setEntity(Entity *entity)
{
	_entityName = entity ? entity->name() : "";
	_entity = entity;
}

SequenceComparison *Sequence::newComparison()
{
	// The entity must be resolvable, as it is dereferenced unchecked. The master goes in first;
	// mapFromMaster() reads it from row 0 and this sequence from row 2. The caller owns the
	// result.
	return new SequenceComparison(entity()->sequence(), this);
}

// The comparison must hold pointers to this sequence's own residues, because they are looked up by
// address below. Null clears the maps but leaves _master, from which they can be rebuilt.
void Sequence::mapFromMaster(SequenceComparison *comparison)
{
	_local2Master.clear();
	_master2Local.clear();
	if (comparison == nullptr)
	{
		return;
	}

	for (size_t i = 0; i < comparison->entryCount(); i++)
	{
		// A column with a gap on either side pairs nothing.
		if (!comparison->hasResidue(0, (int)i) || !comparison->hasResidue(2, (int)i))
		{
			continue;
		}
		Residue *m = comparison->residue(0, (int)i);
		Residue *l = comparison->residue(2, (int)i);
		_local2Master[l] = m;
		_master2Local[m] = l;
	}

	_master.clear();
	for (Residue &r : _residues)
	{
		auto it = _local2Master.find(&r);
		// Entry k belongs to residue k. If the second of three residues is unpaired, _master
		// becomes the first match, a placeholder and the third match.
		_master.push_back(it == _local2Master.end() ? Residue() : *it->second);
	}
}

void Sequence::remapFromMaster()
{
	Entity *e = entity();
	Sequence *masterSeq = e ? e->sequence() : nullptr;
	if (masterSeq == nullptr || _residues.empty() ||
	    (!_local2Master.empty() && !_master2Local.empty()))
	{
		return;
	}

	_local2Master.clear();
	_master2Local.clear();
	size_t n = std::min(_master.size(), _residues.size());
	for (size_t k = 0; k < n; k++)
	{
		if (_master[k].nothing())
		{
			continue;
		}
		// The stored copy supplies only its id; the map needs the address of the residue in the
		// entity's present sequence. Copies with ids 5, none and 7 pair local residues 0 and 2.
		Residue *m = masterSeq->residueLike(_master[k].id());
		if (m)
		{
			_local2Master[&_residues[k]] = m;
			_master2Local[m] = &_residues[k];
		}
	}
}

Residue *Sequence::master_residue(Residue *local)
{
	if (local == nullptr)
	{
		return nullptr;
	}
	// Only an empty map triggers a rebuild; a residue missing from a filled map gives null.
	if (_local2Master.empty())
	{
		remapFromMaster();
	}
	auto it = _local2Master.find(local);
	return it == _local2Master.end() ? nullptr : it->second;
}

Residue *Sequence::local_residue(Residue *master)
{
	if (_master2Local.empty())
	{
		remapFromMaster();
	}
	auto it = _master2Local.find(master);
	return it == _master2Local.end() ? nullptr : it->second;
}

void Sequence::addBufferResidue()
{
	_residues.push_back(Residue());
	_residues.back().setSequence(this);
	// Both lists grow together, so that index k still pairs them.
	_master.push_back(Residue());
}

void Sequence::addAtomPositionHeaders(std::vector<Atom3DPosition> &out,
                                      bool mainChainOnly)
{
	// The earlier edition lists every atom name.
	const bool earlier = earlier_edition();
	for (Residue &r : _residues)
	{
		// Names are derived on first use; a residue whose names are already filled is not
		// refreshed here.
		if (r.atomNames().empty())
		{
			r.housekeeping();
		}
		for (const std::string &name : r.atomNames())
		{
			if (mainChainOnly && !earlier && !Atom::isMainChain(name))
			{
				continue;
			}
			Atom3DPosition header(&r, name);
			header._entity = entity();
			out.push_back(header);
		}
	}
}

void Sequence::addResidueTorsions(std::vector<ResidueTorsion> &out)
{
	// The earlier edition keeps torsions through hydrogens too.
	const bool earlier = earlier_edition();
	for (Residue &r : _residues)
	{
		for (const TorsionRef &ref : r.torsionRefs())
		{
			if (ref.hasHydrogen() && !earlier)
			{
				continue;
			}
			ResidueTorsion header;
			// The header points into this sequence, so it must not be used after the residue is
			// gone.
			header._masterResidue = &r;
			header._entity = entity();
			header._torsion = ref;
			header.housekeeping();
			out.push_back(header);
		}
	}
}

// Fills each entry whose master residue has a local partner, with NAN where that partner lacks the
// torsion. Entries without a partner keep the storage they had.
void Sequence::torsionsFromMapped(RTAngles &angles, kelvo::TorsionType kind)
{
	if (angles.size() > 0 && _master2Local.empty())
	{
		remapFromMaster();
	}

	// Headers come residue by residue, each residue's in the order of its
	// torsions: the residue is looked up once, and the torsion after the
	// last one found is tried before searching. The residues are looked up
	// in a flat copy of the map (ordered by master already), the pair after
	// the last one found tried first.
	typedef std::pair<Residue *, Residue *> Pair;
	std::vector<Pair> mapped(_master2Local.begin(), _master2Local.end());
	size_t hint = 0;
	auto local_for = [&mapped, &hint](Residue *m) -> Residue *
	{
		// Masters met in map order hit at positions 0, 1, 2 and so on without a search. Any other
		// order falls back to the binary search and gives the same answer.
		if (hint >= mapped.size() || mapped[hint].first != m)
		{
			hint = std::lower_bound(mapped.begin(), mapped.end(), m,
			                        [](const Pair &p, Residue *r)
			                        { return p.first < r; }) - mapped.begin();
			if (hint >= mapped.size() || mapped[hint].first != m)
			{
				return nullptr;
			}
		}
		return mapped[hint++].second;
	};

	Residue *master = nullptr;
	Residue *local = nullptr;
	const TorsionRef *next = nullptr;
	const TorsionRef *end = nullptr;
	bool first = true;
	for (auto &entry : angles.entries())
	{
		if (first || entry.header._masterResidue != master)
		{
			first = false;
			master = entry.header._masterResidue;
			local = master ? local_for(master) : nullptr;
			if (local != nullptr)
			{
				const std::vector<TorsionRef> &refs = local->torsionRefs();
				next = refs.data();
				end = next + refs.size();
			}
		}
		if (local == nullptr)
		{
			continue;
		}

		// Headers name their torsions in canonical direction already: the
		// residue's own is found without building a probe.
		const std::string &wanted = entry.header._torsion.desc();
		const TorsionRef *found = next;
		if (found == end || found->desc() != wanted)
		{
			// The whole list is searched, not just the part after next, since the wanted torsion
			// may lie before it. With torsions 0, 1 and 2, headers for 0 and then 2 try 1 first
			// and search once.
			found = std::lower_bound(local->torsionRefs().data(), end, wanted,
			                         [](const TorsionRef &r, const std::string &d)
			                         { return r.desc() < d; });
		}
		// Declared outside the branch because ref below may refer to it.
		TorsionRef other;
		if (found == end || found->desc() != wanted)
		{
			// The copy normalises the name, so a torsion written in the opposite direction is
			// still found. next stays where it was.
			other = local->copyTorsionRef(wanted);
			found = nullptr;
		}
		else
		{
			next = found + 1;
		}
		const TorsionRef &ref = found ? *found : other;
		float value = NAN;
		if (!ref.desc().empty())
		{
			value = (kind == kelvo::TorsionSecondAngle) ? ref.secondAngle()
			                                           : ref.angle();
		}
		entry.storage.value = value;
		// One atom name: no dash in the description.
		entry.storage.single = (ref.desc().find('-') == std::string::npos);
	}
}

AtomGroup *Sequence::convertToAtoms()
{
	AtomsFromSequence builder(*this, true);
	return builder.atoms();
}

// Copies the residue with this id and n neighbours on each side, or returns an empty sequence when
// they do not fit. A missing id or the last residue as centre also gives an empty one.
Sequence Sequence::fragment(ResidueId id, int n)
{
	Sequence result;
	int centre = -1;
	for (size_t i = 0; i < _residues.size(); i++)
	{
		if (_residues[i].id() == id)
		{
			centre = (int)i;
			break;
		}
	}

	const int last = (int)_residues.size() - 1;
	if (centre < 0 || centre == last)
	{
		return result;
	}
	if (n == 0)
	{
		result += _residues[centre];
		return result;
	}

	int left = centre;
	int right = centre + 1;
	for (int step = 0; step < n; step++)
	{
		left--;
		right++;
		// For centre 5 and n = 2, left ends at 3 and right at 8, so residues 3 to 7 are copied.
		// right is one past the end yet must exist, and left must stay above 0, so neither end of
		// the sequence is included. A placeholder met while widening also gives an empty result.
		if (left <= 0 || right > last || _residues[left].nothing() ||
		    _residues[right].nothing())
		{
			return result;
		}
	}

	for (int i = left; i < right; i++)
	{
		result += _residues[i];
	}
	return result;
}
