#ifndef KELVO_ATOM_GROUP_H
#define KELVO_ATOM_GROUP_H

#include "core/atoms/HasBondstraints.h"
#include "core/atoms/IdentityIndex.h"
#include "core/atoms/PointerIndex.h"
#include "core/atoms/ResidueId.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <glm/glm.hpp>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Atom;
class PositionRefinery;
class Sequence;

/** An ordered collection of distinct atoms (no two with the same desc()).
 *  A plain group does not own its atoms; it owns its restraints only when
 *  _ownsBondstraints is set, and always owns its connected pieces.
 *  Takes no lock: built and read by one thread at a time. Views attach
 *  responders to hear when a threaded refinement has finished. */
class AtomGroup : public HasResponder<Responder<AtomGroup>>,
                  public HasBondstraints
{
public:
	AtomGroup() = default;
	explicit AtomGroup(unsigned long n) { _atoms.reserve(n); }
	/** Copies members and restraint lists; connected pieces stay behind. */
	AtomGroup(const AtomGroup &other);
	AtomGroup &operator=(const AtomGroup &) = delete;
	~AtomGroup() override;

	Atom *atomIdentity() override { return nullptr; }

	virtual void add(Atom *atom);
	AtomGroup &operator+=(Atom *atom) { add(atom); return *this; }
	void add(AtomGroup *other);
	void add(const std::vector<Atom *> &atoms);
	/** Room for n atoms, so a reader adding them grows nothing. */
	void reserve(size_t n);
	AtomGroup &operator-=(Atom *atom);
	void remove(AtomGroup *other);
	bool hasAtom(Atom *atom) const;
	/** The member whose identity() is the text, or null. */
	Atom *atomWithIdentity(const std::string &identity) const;
	size_t size() const { return _atoms.size(); }
	Atom *operator[](int i) const { return _atoms[i]; }
	std::vector<Atom *> &atomVector() { return _atoms; }
	const std::vector<Atom *> &atomVector() const { return _atoms; }

	Atom *operator[](std::string name) const { return firstAtomWithName(name); }
	Atom *firstAtomWithName(std::string name) const;
	std::vector<Atom *> atomsWithName(std::string name) const;
	Atom *atomByDesc(std::string text) const;
	/** An empty name asks for the residue's reporter atom (CA or P). */
	Atom *atomByIdName(const ResidueId &id, std::string name,
	                   std::string chain = "") const;
	/** 0 amino acid, 1 nucleotide, 2 neither. */
	int monomerType(const ResidueId &id);
	void getLimitingResidues(int *first, int *last);
	/** The residues read from the anchor of the lowest residue number of
	 *  the polymer atoms; new, owned by the caller. */
	Sequence *sequence();
	/** The atoms, in group order, of the residues of the sequence. */
	AtomGroup extractFragment(Sequence seq);

	/** The bonded pieces, one anchor each, in the order their anchors were
	 *  found; owned by the group and kept, one list per flag, until the
	 *  group goes or deleteConnectedGroups(): a refinery working through
	 *  one list is never left holding freed pieces. Any thread; the lists
	 *  are built under _piecesMutex. */
	std::vector<AtomGroup *> &connectedGroups(bool onlyPreferred = false);
	/** Stops and joins a running refinement first, since it holds pieces. */
	void deleteConnectedGroups();
	/** Derived positions of every piece through the torsion engine, aligned
	 *  on the initial positions; false (with the reason printed) when a
	 *  piece failed, whose atoms then keep their earlier positions. */
	bool recalculate();

	/** Refines the torsions towards the initial positions, on the calling
	 *  thread when blocking, else on the group's own refinement thread.
	 *  Does nothing while an earlier threaded refinement is running. Main
	 *  thread only; the group and its atoms must not be changed meanwhile. */
	void refinePositions(bool blocking = false, bool second = false);
	/** Asks a running refinement to stop soon; returns at once. */
	void cancelRefinement();
	/** Waits for the refinement thread and frees it and the refinery. */
	void cleanupRefinement();
	/** Called by the refinery, on its thread, when it is done. */
	void finishedRefining();
	/** The threaded refinement last started, if it has not been freed. */
	const PositionRefinery *refinery() const { return _refinery; }

	void findPossibleAnchors();
	Atom *possibleAnchor(int i);
	size_t possibleAnchorCount();
	Atom *chosenAnchor(bool lowest = true);
	void setChosenAnchor(Atom *anchor) { _chosenAnchor = anchor; }
	void addTransformedAnchor(Atom *anchor, glm::mat4 m);
	std::vector<Atom *> &transformedAnchors() { return _transformedAnchors; }
	void orderByResidueId();

	float rmsd() const;
	glm::vec3 initialCentre() const;
	float residualAgainst(std::string name);
	/** The group's atoms as a PDB file, each once at its derived position. */
	void writeToFile(std::string filename);

protected:
	std::vector<Atom *> _atoms;
	std::vector<Atom *> _possibleAnchors;
	std::vector<Atom *> _transformedAnchors;
	PointerIndex<Atom, bool> _members;
	IdentityIndex _byDesc;
	// Indexed by the onlyPreferred flag.
	std::vector<AtomGroup *> _connected[2];
	std::mutex _piecesMutex;
	Atom *_chosenAnchor = nullptr;
	PositionRefinery *_refinery = nullptr;
	std::thread *_refineThread = nullptr;
};

#endif
