#ifndef KELVO_ATOM_H
#define KELVO_ATOM_H

#include "core/atoms/BackboneType.h"
#include "core/atoms/HasBondstraints.h"
#include "core/atoms/ResidueId.h"
#include "core/atoms/WithPos.h"

#include <glm/glm.hpp>
#include <atomic>
#include <map>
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
 *  times, so the lock is one byte and a transformation is kept only once
 *  one is given. */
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
		glm::mat3 tensor = glm::mat3(0.f);
		float b = 0;
		float occupancy = 0;
		WithPos pos;
	};

	Atom() = default;
	Atom(std::string code, std::string atomName);
	/** Copies identity and placements; no restraints, conformers or named
	 *  positions, a fresh mutex. */
	Atom(const Atom &other);
	Atom &operator=(const Atom &) = delete;
	~Atom() override = default;

	Atom *atomIdentity() override { return this; }

	void setElementSymbol(std::string symbol);
	void setAtomName(std::string name);
	void setCode(std::string code);
	void setAtomNum(int num);
	void setResidueId(std::string text);
	void setResidueId(const ResidueId &id) { _residueId = id; }
	void setInitialPosition(glm::vec3 pos, float b = 0,
	                        glm::mat3 tensor = glm::mat3(0.f),
	                        float occupancy = 1);

	const std::string &atomName() const { return _atomName; }
	int atomNum() const { return _atomNum; }
	const std::string &elementSymbol() const { return _element; }
	const std::string &code() const { return _code; }
	const std::string &chain() const { return _chain; }
	void setChain(std::string chain) { _chain = chain; }
	const ResidueId &residueId() const { return _residueId; }
	bool isHetatm() const { return _hetatm; }
	void setHetatm(bool het) { _hetatm = het; }
	float occupancy() const { return _occupancy; }
	void setOccupancy(float occ) { _occupancy = occ; }

	const glm::vec3 &initialPosition() const { return _initial.pos.ave; }
	float initialBFactor() const { return _initial.b; }
	const glm::mat3 &tensor() const { return _initial.tensor; }
	const glm::vec3 &derivedPosition() const { return _derived.pos.ave; }
	float derivedBFactor() const { return _derived.b; }

	const glm::mat4 &transformation() const;
	bool transformationSet() const { return _transformSet; }
	void setAbsoluteTransformation(glm::mat4 m);
	void setTransformation(glm::mat4 m);

	BackboneType backboneType() const { return _backboneType; }
	void setBackboneType(BackboneType type) { _backboneType = type; }

	std::map<std::string, AtomPlacement> &conformers() { return _conformers; }
	std::map<std::string, AtomPlacement> &otherPositions()
	{ return _otherPositions; }
	void addOtherPosition(std::string name, glm::vec3 pos);
	std::set<std::string> conformerList() const;

	Atom *symmetrySource() const { return _symmetrySource; }
	void setSymmetrySource(Atom *source) { _symmetrySource = source; }
	const std::string &symmetryOp() const { return _symmetryOp; }
	void setSymmetryOp(std::string op) { _symmetryOp = op; }

	float colourValue() const { return _colourValue; }
	int colourFlag() const { return _colourFlag; }
	void setColourValue(float value) { _colourValue = value; _colourFlag = 1; }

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
	AtomPlacement _initial;
	AtomPlacement _derived;
	std::map<std::string, AtomPlacement> _conformers;
	std::map<std::string, AtomPlacement> _otherPositions;
	bool _placed = false;
	bool _changed = false;
	bool _transformSet = false;
	bool _hetatm = false;
	float _occupancy = 1;
	ResidueId _residueId;
	int _atomNum = 1;
	std::string _chain;
	std::string _element;
	std::string _atomName;
	std::string _code;
	HandOverLock _mutex;
	float _colourValue = 0;
	int _colourFlag = 0;
	std::unique_ptr<glm::mat4> _transformation;
	BackboneType _backboneType = BackboneType::Unassigned;
	Atom *_symmetrySource = nullptr;
	std::string _symmetryOp;
};

#endif
