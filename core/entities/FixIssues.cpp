/*
 * Looks for torsion angles that differ from a reference polymer's by whole or half turns, and
 * moves a stored angle when asked to. A run keeps the reference model loaded while it loads,
 * checks and unloads the chosen models one at a time. Each atom leads to two residues matched
 * through the sequence master, then to pairs of torsions with the same description, whose
 * difference decides whether an issue is recorded. The issues gather in one list shared between
 * threads under a mutex. Fixing works later from an index into that list and subtracts the
 * recorded change from the local angle.
 */
#include "core/entities/FixIssues.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondTorsion.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <cmath>
#include <iostream>

namespace
{
// One side chain end to test. A half turn of that end makes the atoms first and second change
// places, so both are looked up and their torsions compared with a period of 180.
struct NamedCheck
{
	uint32_t bit;
	const char *code;
	const char *first;
	const char *second;
};

// In the order the checks run; full turns and peptides are handled apart.
const NamedCheck named_checks[] = {
    {FixIssues::Phenylalanine, "PHE", "CD1", "CD2"},
    {FixIssues::Tyrosine, "TYR", "CD1", "CD2"},
    {FixIssues::Glutamate, "GLU", "OE1", "OE2"},
    {FixIssues::Aspartate, "ASP", "OD1", "OD2"},
    {FixIssues::Arginine, "ARG", "NH1", "NH2"},
    {FixIssues::Glutamine, "GLN", "OE1", "NE2"},
    {FixIssues::Histidine, "HIS", "ND1", "CD2"},
    {FixIssues::Asparagine, "ASN", "OD1", "ND2"},
};
}

std::string FixIssues::Issue::fullMessage() const
{
	std::string text = (polymer ? polymer->id() : "") + ", "
	                   + (residue ? residue->desc() : "") + ": " + message;
	if (!torsion.desc().empty())
	{
		text += " for " + torsion.desc();
	}
	return text;
}

std::vector<FixIssues::Issue> FixIssues::issues() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _issues;
}

size_t FixIssues::issueCount() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _issues.size();
}

void FixIssues::findIssues()
{
	if (_options == 0)
	{
		return;
	}

	// Whoever waits for the run hears it end, also when it cannot start.
	Model *refModel = _reference ? _reference->model() : nullptr;
	if (refModel == nullptr)
	{
		Line() << "Finding issues stopped: no reference molecule";
		_finished = true;
		triggerResponse();
		return;
	}
	try
	{
		// Held across the whole loop below, so the reference's data stays available while the
		// other models come and go.
		refModel->load(Model::Full);
	}
	catch (const std::exception &err)
	{
		Line() << "Finding issues stopped: " << err.what();
		_finished = true;
		triggerResponse();
		return;
	}
	Line() << "Ref molecule: " << _reference->id();

	try
	{
		for (Model *model : _models)
		{
			processModel(model);
			// Polled between models only: a stop() that arrives during a model lets that model
			// finish.
			if (_stop)
			{
				break;
			}
		}
	}
	catch (const std::exception &err)
	{
		Line() << "Finding issues stopped: " << err.what();
	}

	// Also reached after the exception caught above, so the load is given back; issues found
	// before the failure stay in the list.
	refModel->unload();
	_finished = true;
	triggerResponse();
}

void FixIssues::processModel(Model *model)
{
	model->load(Model::Full);
	try
	{
		for (Polymer &p : model->polymers())
		{
			Polymer *polymer = &p;
			// Residues are matched through the sequence master, which makes sense only within one
			// entity. The reference itself would differ from itself by 0.
			if (polymer->entityId() != _reference->entityId()
			    || !polymer->isRefined() || polymer == _reference)
			{
				continue;
			}

			// Full turns go first because a later issue for the same torsion replaces the earlier
			// one. With a difference of 500, this pass records -360 (leaving 140), and the
			// half-turn pass then records -540 (leaving -40).
			if (_options & FullTurns)
			{
				AtomGroup *atoms = polymer->currentAtoms();
				if (atoms)
				{
					processAtoms(polymer, atoms->atomVector(), 360);
				}
			}
			for (const NamedCheck &check : named_checks)
			{
				if (_options & check.bit)
				{
					processAtoms(polymer,
					             findAtoms(polymer, check.code, check.first), 180);
					processAtoms(polymer,
					             findAtoms(polymer, check.code, check.second),
					             180);
				}
			}
			if (_options & PeptideFlips)
			{
				fixPeptideFlips(polymer);
			}
		}
	}
	catch (...)
	{
		model->unload();
		throw;
	}
	model->unload();
}

std::vector<Atom *> FixIssues::findAtoms(Polymer *polymer, std::string code,
                                         std::string name)
{
	std::vector<Atom *> found;
	AtomGroup *atoms = polymer->currentAtoms();
	if (atoms == nullptr)
	{
		return found;
	}
	for (Atom *a : atoms->atomsWithName(name))
	{
		// An empty code accepts the atom in any residue, which is how fixPeptideFlips collects
		// every CA.
		if (code.empty() || a->code() == code)
		{
			found.push_back(a);
		}
	}
	return found;
}

// Walks from the atom to its local residue, to the master residue, to the reference's residue. The
// outputs are left untouched when the walk ends early, so callers must set both to null first and
// test both afterwards.
void FixIssues::residuesForAtom(Polymer *polymer, const Atom *atom,
                                Residue *&local, Residue *&reference)
{
	if (atom->bondTorsions().empty())
	{
		return;
	}

	local = polymer->sequence()->residueLike(atom->residueId());
	if (local == nullptr)
	{
		return;
	}

	Residue *master = polymer->sequence()->master_residue(local);
	if (master == nullptr)
	{
		return;
	}

	reference = _reference->sequence()->local_residue(master);
	if (reference == nullptr)
	{
		addIssue(polymer, local, TorsionRef(), 0, "missing residue in reference");
	}
}

// The first of each pair comes from b and the second from a. The callers pass the residues in
// opposite orders, so swapping the arguments or the pair reverses the sign of every difference
// computed from it.
std::vector<std::pair<TorsionRef, TorsionRef> >
FixIssues::findMatchingTorsions(const Atom *atom, Residue *a, Residue *b)
{
	std::vector<TorsionRef> fromA, fromB;
	for (BondTorsion *t : atom->bondTorsions())
	{
		std::string d = t->desc();
		TorsionRef ra = a->copyTorsionRef(d);
		TorsionRef rb = b->copyTorsionRef(d);
		// An empty description means the residue holds no such torsion; it is dropped here so that
		// two absent torsions cannot match each other.
		if (!ra.desc().empty())
		{
			fromA.push_back(ra);
		}
		if (!rb.desc().empty())
		{
			fromB.push_back(rb);
		}
	}

	std::vector<std::pair<TorsionRef, TorsionRef> > pairs;
	for (const TorsionRef &rb : fromB)
	{
		for (const TorsionRef &ra : fromA)
		{
			if (ra.desc() == rb.desc())
			{
				pairs.push_back({rb, ra});
			}
		}
	}
	return pairs;
}

void FixIssues::processAtoms(Polymer *polymer, const std::vector<Atom *> &atoms,
                             float period)
{
	for (Atom *atom : atoms)
	{
		Residue *local = nullptr, *reference = nullptr;
		residuesForAtom(polymer, atom, local, reference);
		if (local && reference)
		{
			checkTorsions(polymer, local,
			              findMatchingTorsions(atom, reference, local), period);
		}
	}
}

float periodic_change(float difference, float period)
{
	// A difference of 170 with period 180 rounds to one period and gives -180, leaving -10.
	float change = -period * std::round(difference / period);
	// The negated test catches ties and NaN alike. At 90 with period 180, round() goes away from
	// zero and would only turn 90 into -90, so no change is reported.
	if (!(std::fabs(difference + change) < std::fabs(difference)))
	{
		return 0;
	}
	return change;
}

void FixIssues::checkTorsions(Polymer *polymer, Residue *residue,
                              const std::vector<std::pair<TorsionRef, TorsionRef> > &pairs,
                              float period)
{
	for (const auto &pair : pairs)
	{
		// Pairs are (local, reference) here, so this is reference minus local.
		float d = pair.second.angle() - pair.first.angle();
		float change = periodic_change(d, period);
		// The change is either 0 or at least one full period, so the limit only needs to tell
		// those two apart.
		if (std::fabs(change) > 1)
		{
			addIssue(polymer, residue, pair.first, change,
			         "change by " + f_to_str(change, 0) + " degrees");
		}
	}
}

// Adds to phiChange and psiChange without clearing them, so both must come in as 0. Phi is shifted
// first and psi only if the sum is still too large. For a = -200, b = -100 the sum is -300; one
// turn on a makes it 60 and phiChange ends at 360. For a = 50, b = 170 phi stays, and psiChange
// becomes -360 with a sum of -140. NaN passes every loop and changes nothing.
void check_phi_psi(float a, float b, float &phiChange, float &psiChange)
{
	if (std::fabs(a + b) <= 180)
	{
		return;
	}
	while (a < -90)
	{
		phiChange += 360; a += 360;
		if (std::fabs(a + b) < 180) return;
	}
	while (a >= 90)
	{
		phiChange -= 360; a -= 360;
		if (std::fabs(a + b) < 180) return;
	}
	while (b < -90)
	{
		psiChange += 360; b += 360;
		if (std::fabs(a + b) < 180) return;
	}
	while (b >= 90)
	{
		psiChange -= 360; b -= 360;
		if (std::fabs(a + b) < 180) return;
	}
}

namespace
{
// The last pair whose torsion starts and ends with that atom name.
const std::pair<TorsionRef, TorsionRef> *
last_with_ends(const std::vector<std::pair<TorsionRef, TorsionRef> > &pairs,
               const std::string &name)
{
	const std::pair<TorsionRef, TorsionRef> *found = nullptr;
	for (const auto &p : pairs)
	{
		const TorsionRef &t = p.first;
		// Phi runs C-N-CA-C and psi N-CA-C-N, so equal end names pick out these backbone torsions
		// among all those of the atom.
		if (t.atomCount() == 4 && t.atomName(0) == name && t.atomName(3) == name)
		{
			found = &p;
		}
	}
	return found;
}

Atom *bonded_named(Atom *atom, const std::string &name)
{
	for (size_t i = 0; i < atom->bondLengthCount(); i++)
	{
		Atom *other = atom->connectedAtom((int)i);
		if (other && other->atomName() == name)
		{
			return other;
		}
	}
	return nullptr;
}
}

void FixIssues::fixPeptideFlips(Polymer *polymer)
{
	for (Atom *ca : findAtoms(polymer, "", "CA"))
	{
		if (ca->bondLengthCount() == 0)
		{
			continue;
		}
		Atom *c = bonded_named(ca, "C");
		// The N bonded to this C belongs to the following residue. Psi ends on that atom, so it is
		// looked up there and reported under local2, while phi is reported under local1.
		Atom *n = c ? bonded_named(c, "N") : nullptr;
		if (n == nullptr)
		{
			continue;
		}

		Residue *local1 = nullptr, *ref1 = nullptr;
		Residue *local2 = nullptr, *ref2 = nullptr;
		residuesForAtom(polymer, c, local1, ref1);
		residuesForAtom(polymer, n, local2, ref2);
		if (!local1 || !ref1 || !local2 || !ref2)
		{
			continue;
		}

		auto phiPairs = findMatchingTorsions(c, local1, ref1);
		auto psiPairs = findMatchingTorsions(n, local2, ref2);
		const auto *phi = last_with_ends(phiPairs, "C");
		const auto *psi = last_with_ends(psiPairs, "N");
		if (!phi || !psi)
		{
			continue;
		}

		// Pairs here are (reference, local).
		float a = phi->first.angle() - phi->second.angle();
		float b = psi->first.angle() - psi->second.angle();
		float phiChange = 0, psiChange = 0;
		check_phi_psi(a, b, phiChange, psiChange);

		if (std::fabs(phiChange) > 1)
		{
			addIssue(polymer, local1, phi->second, phiChange,
			         "peptide flip phi, change by " + f_to_str(phiChange, 0)
			             + " degrees");
		}
		if (std::fabs(psiChange) > 1)
		{
			addIssue(polymer, local2, psi->second, psiChange,
			         "peptide flip psi, change by " + f_to_str(psiChange, 0)
			             + " degrees");
		}
	}
}

void FixIssues::addIssue(Polymer *polymer, Residue *residue, TorsionRef torsion,
                         float change, std::string message)
{
	{
		std::lock_guard<std::mutex> lock(_mutex);
		Issue issue{polymer, residue, torsion, change, std::move(message)};
		bool replaced = false;
		for (Issue &old : _issues)
		{
			// Overwriting in place, with no removal anywhere, keeps an index taken from an earlier
			// copy of the list valid for fixIssue.
			if (old.polymer == polymer && old.residue == residue
			    && old.torsion == torsion)
			{
				old = issue;
				replaced = true;
				break;
			}
		}
		if (!replaced)
		{
			_issues.push_back(issue);
		}
	}
	// A responder may call issues() or issueCount(), which take the same non-recursive mutex;
	// notifying inside the block above would deadlock.
	triggerResponse();
}

void FixIssues::fixIssue(int i)
{
	Issue issue;
	{
		// An index the list does not hold names no issue to fix.
		std::lock_guard<std::mutex> lock(_mutex);
		if (i < 0 || i >= (int)_issues.size())
		{
			return;
		}
		// Working on a copy lets the lock go before the residue is changed and the log written.
		issue = _issues[i];
	}
	if (issue.torsion.desc().empty())
	{
		return;
	}

	float old = issue.torsion.angle();
	Line() << issue.fullMessage();
	Line() << "angle " << old << " " << " to " << old - issue.change;
	// The change was computed for reference minus local, so it is subtracted here. With local 10
	// and reference 190 the change is -180, and the angle becomes 190.
	issue.torsion.setAngle(old - issue.change);
	issue.residue->replaceTorsionRef(issue.torsion);

	std::lock_guard<std::mutex> lock(_mutex);
	// The lock was released in between, so the index is tested again. Storing the new torsion
	// makes the listed issue show the angle now in the residue.
	if (i < (int)_issues.size())
	{
		_issues[i].torsion = issue.torsion;
	}
}
