// The residues an entity shows as ball-and-stick when not every atom is:
// a line to add residues by number or range ("10-12,15") and a line per
// listed residue with a cross that removes it. Main thread only.
#ifndef KELVO_SCENES_BALLANDSTICKOPTIONS_H
#define KELVO_SCENES_BALLANDSTICKOPTIONS_H

#include <string>

#include "toolkit/ListView.h"

class Entity;
class VisualPreferences;

class BallAndStickOptions : public ListView
{
public:
	BallAndStickOptions(Scene *parent, Entity *entity);

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	// True when the entity's sequence has the residue and it was listed.
	bool addResidue(int number);
	// Adds numbers and ranges joined by commas; the message says how
	// many were added and missed, and whether a bad part stopped it.
	void addResidueRange(std::string text);
private:
	Entity *_entity = nullptr;
	VisualPreferences *_prefs = nullptr;
};

#endif
