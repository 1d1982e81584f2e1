#ifndef KELVO_IDENTITY_INDEX_H
#define KELVO_IDENTITY_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Atom;

/** Atoms by the text of Atom::identity(), kept as a 64-bit hash of the
 *  text beside the atom in one open-addressed array; a hit is confirmed by
 *  the atom's own identity(), so a shared hash never merges two atoms.
 *  Costs 16 bytes per atom at most twice over instead of a node with a
 *  copy of the text. The residue's part of the text (before the first
 *  ':') picks the slot, so the atoms of a residue lie side by side and a
 *  reader adding a residue touches a line or two of the array, not one
 *  per atom. Not thread-safe. */
class IdentityIndex
{
public:
	Atom *find(const std::string &identity) const;
	/** The caller has checked that no atom holds the identity yet. */
	void insert(Atom *atom, const std::string &identity);
	/** The atom holding the atom's identity() already, or null once the
	 *  atom has been inserted under it: find() and insert() in one probe,
	 *  with the text made only to confirm a hash that matches. */
	Atom *findOrInsert(Atom *atom);
	/** Asks for the cache line a lookup of the atom's identity starts at. */
	void prefetch(const Atom *atom) const;
	/** Room for n atoms without growing. */
	void reserve(size_t n);
	/** Removes the atom's entry under the identity, if it has one. */
	void erase(Atom *atom, const std::string &identity);
	size_t size() const { return _count; }

private:
	typedef std::pair<uint64_t, Atom *> Slot;

	static uint64_t hash_of(const std::string &text);
	/** hash_of(atom->identity()), from the atom's parts. */
	static uint64_t hash_of(const Atom *atom);
	static size_t home_of(uint64_t hash, size_t mask)
	{ return (size_t)(hash >> 16) & mask; }
	void grow();
	void place(const Slot &slot);
	void rehash(size_t n);

	std::vector<Slot> _slots;
	size_t _count = 0;
};

#endif
