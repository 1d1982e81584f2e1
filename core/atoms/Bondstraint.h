#ifndef KELVO_BONDSTRAINT_H
#define KELVO_BONDSTRAINT_H

#include <array>
#include <cstddef>
#include <string>

class Atom;
class AtomGroup;

/** Base of every restraint. A restraint holds non-owning pointers to its
 *  atoms and owner; the owning atom group deletes it. One built with a null
 *  owner is a probe: it registers nowhere and serves as a comparison value. */
class Bondstraint
{
public:
	/** Four atom pointers identifying a restraint in one of its orders;
	 *  unused positions are null. */
	struct Key
	{
		std::array<Atom *, 4> _atoms{{nullptr, nullptr, nullptr, nullptr}};

		Key() = default;
		Key(Atom *a, Atom *b = nullptr, Atom *c = nullptr, Atom *d = nullptr)
		: _atoms{{a, b, c, d}} {}

		bool operator<(const Key &other) const { return _atoms < other._atoms; }
		bool operator==(const Key &other) const { return _atoms == other._atoms; }
	};

	/** How a restraint joins its owner: checked against the owner's atoms
	 *  and restraints, or vouched for by a caller that knows its atoms
	 *  are members and that neither the owner nor its atoms hold such a
	 *  restraint yet;
	 *  deferred is vouched for, but joins only its atoms, and the caller
	 *  lists it with the owner later (knotting on several threads). */
	enum Admission
	{
		Checked,
		Vouched,
		Deferred,
	};

	explicit Bondstraint(AtomGroup *owner = nullptr) : _owner(owner) {}

	/* Restraints come by the hundred thousand and are freed together:
	 * they are carved from large blocks kept per thread, with no header
	 * per restraint. Sanitizer builds use the ordinary heap, so that
	 * misuse of a freed restraint is still caught. */
	static void *operator new(size_t size);
	static void operator delete(void *ptr, size_t size) noexcept;
	virtual ~Bondstraint() { _owner = nullptr; }

	virtual std::string desc() { return ""; }
	virtual int keyCount() const { return 2; }
	virtual Key key(int i) const = 0;

	AtomGroup *owner() const { return _owner; }

protected:
	/** Throws @p message unless the owner holds the atom (null owner: fine). */
	void checkOwnership(Atom *atom, const char *message) const;

	AtomGroup *_owner = nullptr;
};

#endif
