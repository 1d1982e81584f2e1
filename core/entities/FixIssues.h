#ifndef KELVO_FIX_ISSUES_H
#define KELVO_FIX_ISSUES_H

#include "core/entities/TorsionRef.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class Atom;
class Model;
class Polymer;
class Residue;

/** Compares the stored torsion angles of every refined polymer of the
 *  chosen models with one reference polymer of the same entity, and lists
 *  symmetric side chains turned by half a turn, torsions a full turn away
 *  and flipped peptides, each with the change that would repair it.
 *
 *  findIssues() runs on a worker thread; stop() may be called from any
 *  thread. The issue list is guarded by _mutex, so views read copies of it
 *  while the run appends; responders are notified without the lock. */
class FixIssues : public HasResponder<Responder<FixIssues> >
{
public:
	enum Options : uint32_t
	{
		Phenylalanine = 0x1,
		Tyrosine = 0x2,
		Glutamate = 0x4,
		Aspartate = 0x8,
		Glutamine = 0x10,
		Asparagine = 0x20,
		Arginine = 0x40,
		PeptideFlips = 0x80,
		FullTurns = 0x100,
		Histidine = 0x200,
	};

	struct Issue
	{
		Polymer *polymer = nullptr;
		Residue *residue = nullptr;
		TorsionRef torsion;
		float change = 0;
		std::string message;

		std::string fullMessage() const;
	};

	explicit FixIssues(Polymer *reference) : _reference(reference) {}
	~FixIssues() override = default;

	void setModels(const std::vector<Model *> &models) { _models = models; }
	void setOptions(uint32_t options) { _options = options; }

	void findIssues();
	void stop() { _stop = true; }
	bool finished() const { return _finished; }
	/** Applies issue i to its polymer's stored angle. */
	void fixIssue(int i);

	std::vector<Issue> issues() const;
	size_t issueCount() const;

	void processModel(Model *model);
	void processAtoms(Polymer *polymer, const std::vector<Atom *> &atoms,
	                  float period);
	std::vector<Atom *> findAtoms(Polymer *polymer, std::string code,
	                              std::string name);
	void fixPeptideFlips(Polymer *polymer);
	void residuesForAtom(Polymer *polymer, const Atom *atom, Residue *&local,
	                     Residue *&reference);
	std::vector<std::pair<TorsionRef, TorsionRef> >
	findMatchingTorsions(const Atom *atom, Residue *a, Residue *b);
	void checkTorsions(Polymer *polymer, Residue *residue,
	                   const std::vector<std::pair<TorsionRef, TorsionRef> > &pairs,
	                   float period);
	void addIssue(Polymer *polymer, Residue *residue, TorsionRef torsion,
	              float change, std::string message);

private:
	std::vector<Model *> _models;
	uint32_t _options = 0;
	std::atomic<bool> _finished{false};
	std::atomic<bool> _stop{false};
	Polymer *_reference = nullptr;

	mutable std::mutex _mutex;
	std::vector<Issue> _issues;
};

/** Whole turns to add to the phi and psi differences (a, b) so that their
 *  sum falls within half a turn. */
void check_phi_psi(float a, float b, float &phiChange, float &psiChange);

/** The whole periods to add to a difference that bring it closest to 0;
 *  0 unless that makes it strictly smaller. */
float periodic_change(float difference, float period);

#endif
