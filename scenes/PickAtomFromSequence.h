// The sequence view whose residues can be clicked: a residue opens a menu
// of its atom names (hydrogens left out), and the chosen name is sent as
// "picked_atom" with the residue to the responders before the scene goes
// back. Main thread only.
#ifndef KELVO_SCENES_PICKATOMFROMSEQUENCE_H
#define KELVO_SCENES_PICKATOMFROMSEQUENCE_H

#include <string>

#include "scenes/SequenceView.h"
#include "toolkit/Responder.h"

class Residue;

// Valid only during the notification: a listener copies what it keeps.
struct PickedAtom
{
	Residue *residue = nullptr;
	std::string atomName;
};

class PickAtomFromSequence : public SequenceView,
                             public HasResponder<Responder<PickAtomFromSequence> >
{
public:
	PickAtomFromSequence(Scene *parent, IndexedSequence *sequence);

	virtual void addExtras(TextButton *button, Residue *residue);
	virtual void handleResidue(Button *button, Residue *residue);
	virtual void buttonPressed(std::string tag, Button *button);
private:
	Residue *_residue = nullptr;
};

#endif
