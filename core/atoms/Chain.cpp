#include "core/atoms/Chain.h"
#include "core/atoms/Atom.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/HyperValue.h"
#include "core/engine/Grapher.h"

void Chain::add(Atom *atom)
{
	if (atom == nullptr || atom->chain() != _chainId)
	{
		return;
	}

	AtomGroup::add(atom);

	for (BondAngle *angle : atom->bondAngles())
	{
		addBondstraint(angle);
	}
	for (HyperValue *value : atom->hyperValues())
	{
		addBondstraint(value);
	}
	for (BondTorsion *torsion : atom->bondTorsions())
	{
		if (!torsion->spansMultipleChains() || torsion->atomIsCentral(atom))
		{
			addBondstraint(torsion);
		}
	}
}

void Chain::assignMainChain()
{
	for (AtomGroup *piece : connectedGroups(false))
	{
		if (piece->size() < 2)
		{
			continue;
		}
		Atom *anchor = piece->chosenAnchor(true);
		piece->setChosenAnchor(nullptr);

		Grapher grapher;
		AnchorExtension ext;
		ext.atom = anchor;
		ext.extension = WholeStructure;
		grapher.generateGraphs(ext);
	}
}
