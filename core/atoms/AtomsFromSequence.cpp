/*
 * Turns a list of residue ids and codes into an atom group with positions. atoms() has the
 * geometry table construct each residue, bonds its N to the C of the residue before, and then lets
 * the Knotter add restraints over the whole group. Free torsions get their starting values after
 * knotting and before recalculate(), which places the atoms from them.
 */
#include "core/atoms/AtomsFromSequence.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"
#include "core/engine/RingProgrammer.h"
#include "core/entities/Sequence.h"

#include <memory>

namespace
{
// The torsion's atom names, in either direction, are a-b-c-d.
bool names_are(BondTorsion *t, const char *a, const char *b, const char *c, const char *d)
{
	auto name = [t](int i) { return t->atom(i)->atomName(); };
	return (name(0) == a && name(1) == b && name(2) == c && name(3) == d) ||
	       (name(0) == d && name(1) == c && name(2) == b && name(3) == a);
}

// An extended chain: phi -60 and psi 150, peptide bonds trans, prolines
// puckered C-gamma exo (chi2 35), every other free torsion 0.
double starting_value(BondTorsion *t)
{
	if (t->isPeptideBond())
	{
		return 180;
	}
	if (names_are(t, "C", "N", "CA", "C"))
	{
		return -60;
	}
	if (names_are(t, "N", "CA", "C", "N"))
	{
		return 150;
	}
	if (t->atom(1)->code() == "PRO" && names_are(t, "CA", "CB", "CG", "CD"))
	{
		return 35;
	}
	return 0;
}
}

AtomsFromSequence::AtomsFromSequence(Sequence &sequence, bool termini)
: _termini(termini)
{
	// Ids and codes are copied, so atoms() does not go back to the sequence.
	for (Residue &r : sequence.residues())
	{
		_residues.push_back({r.id(), r.code()});
	}
}

GeometryTable *AtomsFromSequence::geometry()
{
	return GeometryTable::getAllGeometry();
}

AtomGroup *AtomsFromSequence::atoms()
{
	GeometryTable *table = geometry();
	table->setAllowGeneric(true);

	std::unique_ptr<AtomGroup> group(new AtomGroup());
	group->setOwnsBondstraints(true);
	// Holds the atoms until the build succeeds, so that an exception frees them; the short-lived
	// piece groups and the result only refer to them.
	std::vector<std::unique_ptr<Atom>> made;
	int counter = 0;
	Atom *previousC = nullptr;
	const size_t n = _residues.size();

	try
	{
		for (size_t i = 0; i < n; i++)
		{
			const Entry &res = _residues[i];
			if (res.code.size() != 3 || res.code == "UNK")
			{
				// The chain is broken here: the next residue starts afresh.
				previousC = nullptr;
				continue;
			}

			int position = 0;
			if (_termini)
			{
				// The last residue is tested first: three residues give -1, 0, 1, and a single one
				// gives 1.
				position = (i + 1 == n) ? 1 : (i == 0 ? -1 : 0);
			}

			std::unique_ptr<AtomGroup> piece(table->constructResidue(res.code, res.id,
			                                                         &counter, position));
			for (Atom *a : piece->atomVector())
			{
				made.emplace_back(a);
			}
			if (piece->size() == 0)
			{
				previousC = nullptr;
				continue;
			}

			Atom *nitrogen = piece->firstAtomWithName("N");
			group->add(piece.get());
			if (previousC && nitrogen)
			{
				double length = table->length(res.code, previousC->atomName(),
				                              nitrogen->atomName(), true);
				// The new bond enters itself in the group, so its pointer is not kept here. Its
				// default check needs both atoms in the group, hence the add() above.
				new BondLength(group.get(), nitrogen, previousC, length);
			}
			previousC = piece->firstAtomWithName("C");
		}

		Knotter knotter(group.get(), table);
		knotter.setDoLengths(false);
		knotter.knot();
	}
	catch (...)
	{
		// Locals die in reverse order, which would free the atoms before the group whose
		// restraints point at them; the group is therefore dropped first.
		group.reset();
		throw;
	}

	for (BondTorsion *t : group->bondTorsions())
	{
		// value() of a constrained torsion returns its ideal value, so a starting value would have
		// no effect.
		if (t->isConstrained())
		{
			continue;
		}
		t->setValue(starting_value(t));
	}
	// Ring parameters follow the torsions they mirror: the atoms have no
	// positions yet from which the knotter could have measured them.
	RingProgrammer::mirrorTorsionValues(group.get());

	group->recalculate();
	for (std::unique_ptr<Atom> &a : made)
	{
		// From here the atoms outlive this call along with the returned group.
		a.release();
	}
	return group.release();
}
