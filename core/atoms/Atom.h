#ifndef KELVO_ATOM_H
#define KELVO_ATOM_H

#include "core/atoms/BackboneType.h"
#include "core/atoms/HasBondstraints.h"
#include "core/atoms/NameStore.h"
#include "core/atoms/PlacementMap.h"
#include "core/atoms/ResidueId.h"
#include "core/atoms/WithPos.h"

#include <glm/glm.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

/** One atom of a model: identity, initial (file) and derived (calculated)
 *  placements, named placements and the restraints that involve it.
 *  Derived-position hand-over is guarded by _mutex: writers lock, the
 *  display's watcher only tries to lock. Everything else is set up before
 *  calculations start and is unguarded. A model holds a million atoms at
 *  times, so the lock is one byte, names are pointers to shared copies,
 *  and what few atoms have (a general tensor, a transformation, a symmetry
 *  source) sits in a record made only once one is given. */
class Atom : public HasBondstraints
{
public:
	/** A lock of one byte for the short hand-over of derived positions:
	 *  lock() spins (yielding) while held, try_lock() never waits. */
	class HandOverLock
	{
	public:
		void lock()
		{
			while (_held.test_and_set(std::memory_order_acquire))
			{
				std::this_thread::yield();
			}
		}
		bool try_lock()
		{
			return !_held.test_and_set(std::memory_order_acquire);
		}
		void unlock() { _held.clear(std::memory_order_release); }

	private:
		std::atomic_flag _held = ATOMIC_FLAG_INIT;
	};

	struct AtomPlacement
	{
		float b = 0;
		float occupancy = 0;
		WithPos pos;
	};

	typedef PlacementMap<AtomPlacement> Placements;

	/** An atom's conformers by name. An atom read with one conformer that
	 *  matches its own position, B factor and occupancy keeps no entry for
	 *  it: its own fields stand for it, and this shows it as an entry like
	 *  any other. Asking for one by name (operator[], at) makes the sole
	 *  conformer a real entry first, so the reference can be written to. */
	class Conformers
	{
	public:
		typedef Placements::Entry Entry;

		class iterator
		{
		public:
			const Entry &operator*() const { return _sole ? _stash : *_it; }
			const Entry *operator->() const { return &**this; }
			iterator &operator++()
			{
				if (_sole) _sole = false; else ++_it;
				return *this;
			}
			bool operator==(const iterator &o) const
			{ return _sole == o._sole && _it == o._it; }
			bool operator!=(const iterator &o) const { return !(*this == o); }

		private:
			friend class Conformers;
			iterator(Placements::iterator it, bool sole, Entry stash)
			: _it(it), _sole(sole), _stash(std::move(stash)) {}

			Placements::iterator _it;
			bool _sole;
			Entry _stash;
		};

		explicit Conformers(Atom *atom) : _atom(atom) {}

		size_t size() const
		{ return _atom->_soleConformer ? 1 : _atom->_conformers.size(); }
		bool empty() const { return size() == 0; }
		size_t count(const std::string &name) const;
		AtomPlacement &operator[](const std::string &name);
		AtomPlacement &at(const std::string &name);

		iterator begin() const;
		iterator end() const;

	private:
		Atom *_atom;
	};

	/* from the atoms' own storage (AtomStorage.h) */
	static void *operator new(size_t bytes);
	static void operator delete(void *ptr, size_t bytes) noexcept;

	Atom() : HasBondstraints(true) {}
	Atom(std::string code, std::string atomName);
	/** Copies identity and placements; no restraints, conformers or named
	 *  positions, a fresh mutex. */
	Atom(const Atom &other);
	Atom &operator=(const Atom &) = delete;
	~Atom() override = default;

	Atom *atomIdentity() override { return this; }

	void setElementSymbol(const std::string &symbol);
	void setAtomName(const std::string &name);
	void setCode(const std::string &code);
	void setAtomNum(int num);
	void setResidueId(std::string text);
	void setResidueId(const ResidueId &id) { _residueId = id; }
	void setInitialPosition(glm::vec3 pos, float b = 0,
	                        glm::mat3 tensor = glm::mat3(0.f),
	                        float occupancy = 1);

	const std::string &atomName() const { return *_atomName; }
	int atomNum() const { return _atomNum; }
	const std::string &elementSymbol() const { return *_element; }
	const std::string &code() const { return *_code; }
	const std::string &chain() const { return *_chain; }
	void setChain(const std::string &chain) { _chain = stored_name(chain); }
	/** Chain, code, atom name and element as copies in the name store
	 *  already (what the getters of another atom return): a reader sets
	 *  each through its setter once and hands the copy on. */
	void setStoredNames(const std::string *chain, const std::string *code,
	                    const std::string *name, const std::string *element)
	{ _chain = chain; _code = code; _atomName = name; _element = element; }
	const ResidueId &residueId() const { return _residueId; }
	bool isHetatm() const { return _hetatm; }
	void setHetatm(bool het) { _hetatm = het; }
	float occupancy() const { return _occupancy; }
	void setOccupancy(float occ) { keepSoleConformer(); _occupancy = occ; }

	const glm::vec3 &initialPosition() const { return _initialPos; }
	float initialBFactor() const { return _initialB; }
	const glm::mat3 &tensor() const;
	const glm::vec3 &derivedPosition() const { return _derived.ave; }
	/** The positions derivedPosition() is the mean of, when it is one. */
	const std::vector<glm::vec3> &derivedSamples() const { return _derived.samples; }
	float derivedBFactor() const { return _derivedB; }

	const glm::mat4 &transformation() const;
	bool transformationSet() const { return _transformSet; }
	void setAbsoluteTransformation(glm::mat4 m);
	void setTransformation(glm::mat4 m);

	BackboneType backboneType() const { return _backboneType; }
	void setBackboneType(BackboneType type) { _backboneType = type; }

	Conformers conformers() { return Conformers(this); }
	/** What a reader found for one conformer: kept as an entry only when
	 *  the atom's own fields (set first) cannot stand for it. */
	void addConformer(const std::string &name, const AtomPlacement &place);
	Placements &otherPositions() { return _otherPositions; }
	void addOtherPosition(std::string name, glm::vec3 pos);
	std::set<std::string> conformerList() const;

	Atom *symmetrySource() const
	{ return _rare ? _rare->symmetrySource : nullptr; }
	void setSymmetrySource(Atom *source) { rare().symmetrySource = source; }
	const std::string &symmetryOp() const
	{ return _rare ? _rare->symmetryOp : *empty_name(); }
	void setSymmetryOp(std::string op) { rare().symmetryOp = std::move(op); }

	// Set by scenes and results while the display's watch thread reads it.
	float colourValue() const
	{ return _colourValue.load(std::memory_order_relaxed); }
	int colourFlag() const
	{ return _colourFlag.load(std::memory_order_relaxed); }
	void setColourValue(float value)
	{
		_colourValue.store(value, std::memory_order_relaxed);
		_colourFlag.store(1, std::memory_order_relaxed);
	}

	void setDerivedPosition(const glm::vec3 &pos);
	void setDerivedPositions(WithPos &pos);
	void changedPosition();
	bool positionChanged();
	bool fishPosition(glm::vec3 *out);
	bool fishPositions(WithPos *out);

	/** Chain-, code-, number- and name-based text, e.g. A-LEU25:CA. */
	std::string desc() const;

	/** desc() with the insertion code after the residue number, e.g.
	 *  A-LEU52A:CA: tells apart atoms that desc() shows alike. */
	std::string identity() const;

	static bool isCoreMainChain(std::string name);
	static bool isMainChain(std::string name);
	static bool isReporterAtom(std::string name);
	bool isCoreMainChain() const;
	bool isMainChain() const;
	bool isReporterAtom() const;

	bool isConnectedToAtom(Atom *other) const;
	Atom *connectedAtom(int i) const;
	int bondsBetween(Atom *other, int maxBonds, bool skipDirect);
	float charge() const;

	glm::mat4 coordinationMatrix(Atom **neighbours, int count, Atom *previous);
	void checkChirality(glm::mat4 &m, Atom *previous, Atom **others, int count);

private:
	/** What few atoms have. */
	struct Rare
	{
		glm::mat3 tensor = glm::mat3(0.f);
		glm::mat4 transformation = glm::mat4(1.f);
		Atom *symmetrySource = nullptr;
		std::string symmetryOp;
	};

	/* a tensor of zero or one needs no record */
	enum class Tensor : uint8_t { Zero, Identity, Kept };

	Rare &rare();
	/** The sole conformer the own fields stand for, as an entry. */
	Placements::Entry soleConformer() const;
	/** Makes the sole conformer a real entry, before the fields change. */
	void keepSoleConformer();

	WithPos _derived;
	float _derivedB = 0;
	glm::vec3 _initialPos = glm::vec3(0.f);
	float _initialB = 0;
	Placements _conformers;
	Placements _otherPositions;
	const std::string *_chain = empty_name();
	const std::string *_element = empty_name();
	const std::string *_atomName = empty_name();
	const std::string *_code = empty_name();
	ResidueId _residueId;
	int _atomNum = 1;
	float _occupancy = 1;
	std::atomic<float> _colourValue{0};
	std::unique_ptr<Rare> _rare;
	BackboneType _backboneType = BackboneType::Unassigned;
	Tensor _tensor = Tensor::Zero;
	std::atomic<uint8_t> _colourFlag{0};
	bool _placed = false;
	bool _changed = false;
	bool _transformSet = false;
	bool _hetatm = false;
	/* no entry in _conformers: the own fields are the one conformer */
	bool _soleConformer = false;
	char _soleName = 0;
	HandOverLock _mutex;
};

#endif
