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
 *  copy of the text. Not thread-safe. */
class IdentityIndex
{
public:
	Atom *find(const std::string &identity) const;
	/** The caller has checked that no atom holds the identity yet. */
	void insert(Atom *atom, const std::string &identity);
	/** Removes the atom's entry under the identity, if it has one. */
	void erase(Atom *atom, const std::string &identity);
	size_t size() const { return _count; }

private:
	typedef std::pair<uint64_t, Atom *> Slot;

	static uint64_t hash_of(const std::string &text);
	void place(const Slot &slot);
	void rehash(size_t n);

	std::vector<Slot> _slots;
	size_t _count = 0;
};

#endif
