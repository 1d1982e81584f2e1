/*
 * The base view's buttons are switched on here, and a press travels from the base's buttonPressed
 * to handleResidue, which remembers the residue and opens a modal menu. The menu's answer comes
 * back through buttonPressed, where the name is joined with the remembered residue.
 */
#include "scenes/PickAtomFromSequence.h"

#include "core/entities/Residue.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"

PickAtomFromSequence::PickAtomFromSequence(Scene *parent,
                                           IndexedSequence *sequence)
: SequenceView(parent, sequence)
{
}

void PickAtomFromSequence::addExtras(TextButton *button, Residue *residue)
{
	button->addAltTag(residue->desc());
	// SequenceLine::setup makes each button inert before it calls addExtras, so this takes effect;
	// positions without a residue stay inert.
	button->setInert(false);
}

void PickAtomFromSequence::handleResidue(Button *button, Residue *residue)
{
	if (residue == nullptr)
	{
		return;
	}
	_residue = residue;
	Menu *menu = new Menu(this, this, "atomname");
	if (residue->atomNames().empty())
	{
		residue->housekeeping();
	}
	// The set keeps its names sorted.
	for (const std::string &name : residue->atomNames())
	{
		if (!name.empty() && name[0] != 'H')
		{
			menu->addOption(name, name);
		}
	}
	Renderable *at = dynamic_cast<Renderable *>(button);
	if (at != nullptr)
	{
		menu->setup(at, 0.6);
	}
	else
	{
		menu->setup(0.5, 0.5, 0.6);
	}
	setModal(menu);
}

void PickAtomFromSequence::buttonPressed(std::string tag, Button *button)
{
	if (tag.rfind("atomname_", 0) == 0)
	{
		PickedAtom picked;
		picked.residue = _residue;
		// The prefix "atomname_" has nine characters, so "atomname_CA" gives "CA".
		picked.atomName = tag.substr(9);
		sendResponse("picked_atom", &picked);
		back(0);
		return;
	}
	SequenceView::buttonPressed(tag, button);
}
