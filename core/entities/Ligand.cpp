/*
 * Splits loose atoms into connected pieces and turns each piece into a ligand value.
 * ligands_from_atoms() calls ligand_pieces(), which joins atom indices by bond lengths first and
 * by residue second, then puts each piece in a temporary AtomGroup from which the constructor
 * copies the anchor's texts and the residue ids. A ligand keeps no atom pointers from that group,
 * so atoms are matched to it later by chain and residue id.
 */
#include "core/entities/Ligand.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/utils/edition.h"

#include <map>
#include <unordered_map>

Ligand::Ligand(std::string modelId, AtomGroup *group)
{
	_modelId = modelId;
	Atom *anchor = group->chosenAnchor(true);
	// Without an anchor the description, code and chain stay empty; the residue ids are still
	// gathered.
	if (anchor != nullptr)
	{
		_anchorDesc = anchor->desc();
		_code = anchor->code();
		_chain = anchor->chain();
	}
	for (Atom *a : group->atomVector())
	{
		_residueIds.insert(a->residueId());
	}
}

std::string Ligand::id() const
{
	// The earlier edition names a ligand by its anchor alone.
	if (earlier_edition())
	{
		return _anchorDesc;
	}
	return _modelId + ":" + _anchorDesc;
}

std::string Ligand::desc() const
{
	std::string text = _modelId + ":" + _chain + "/" + _code;
	if (!_residueIds.empty())
	{
		text += _residueIds.begin()->as_string();
	}
	return text;
}

bool Ligand::atomBelongsToInstance(Atom *a)
{
	return a->chain() == _chain && _residueIds.count(a->residueId()) > 0;
}

namespace
{
struct Pieces
{
	std::vector<size_t> parent;

	explicit Pieces(size_t n) : parent(n)
	{
		for (size_t i = 0; i < n; i++)
		{
			parent[i] = i;
		}
	}
	size_t root(size_t i)
	{
		while (parent[i] != i)
		{
			// Points each visited index at its grandparent, so later walks to the root are
			// shorter.
			parent[i] = parent[parent[i]];
			i = parent[i];
		}
		return i;
	}
	void join(size_t a, size_t b)
	{
		a = root(a);
		b = root(b);
		// The earlier atom names the piece, so pieces keep atom order.
		if (a < b) parent[b] = a;
		else if (b < a) parent[a] = b;
	}
};
}

std::vector<std::vector<Atom *>> ligand_pieces(const std::vector<Atom *> &atoms)
{
	std::unordered_map<Atom *, size_t> index;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		index.emplace(atoms[i], i);
	}

	Pieces pieces(atoms.size());
	std::vector<bool> bonded(atoms.size(), false);
	for (size_t i = 0; i < atoms.size(); i++)
	{
		for (BondLength *b : atoms[i]->bondLengths())
		{
			auto it = index.find(b->otherAtom(atoms[i]));
			// Bonds that lead to atoms outside the list are ignored, so they do not make an atom
			// count as bonded.
			if (it != index.end() && it->second != i)
			{
				pieces.join(i, it->second);
				bonded[i] = bonded[it->second] = true;
			}
		}
	}

	// Strays go to their residue: to its first bonded atom's piece, else
	// to the residue's first stray.
	typedef std::pair<std::string, ResidueId> Key;
	std::map<Key, size_t> firstBonded, firstStray;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		// emplace() keeps the first index for a key: with atoms 0, 1 and 2 unbonded in one
		// residue, firstStray holds 0 and all three end in piece 0.
		Key key(atoms[i]->chain(), atoms[i]->residueId());
		(bonded[i] ? firstBonded : firstStray).emplace(key, i);
	}
	for (size_t i = 0; i < atoms.size(); i++)
	{
		if (bonded[i])
		{
			continue;
		}
		Key key(atoms[i]->chain(), atoms[i]->residueId());
		auto it = firstBonded.find(key);
		// The first stray of a residue may be joined to itself here, which changes nothing.
		pieces.join(i, it != firstBonded.end() ? it->second
		                                       : firstStray.at(key));
	}

	std::vector<std::vector<Atom *>> result;
	// Maps a root to its place in the result: pieces {0, 2} and {1} have roots 0 and 1 and take
	// slots 0 and 1.
	std::map<size_t, size_t> slot;
	for (size_t i = 0; i < atoms.size(); i++)
	{
		size_t r = pieces.root(i);
		auto it = slot.find(r);
		if (it == slot.end())
		{
			it = slot.emplace(r, result.size()).first;
			result.emplace_back();
		}
		result[it->second].push_back(atoms[i]);
	}
	return result;
}

std::vector<Ligand> ligands_from_atoms(const std::string &modelId,
                                       const std::vector<Atom *> &atoms)
{
	std::vector<Ligand> ligands;
	for (const std::vector<Atom *> &piece : ligand_pieces(atoms))
	{
		AtomGroup group;
		for (Atom *a : piece)
		{
			group.add(a);
		}
		ligands.push_back(Ligand(modelId, &group));
	}
	return ligands;
}
