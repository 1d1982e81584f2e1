// The scene of one protein entity. For a new entity (made from a chain or
// a typed sequence) it is the creation form: name, reference sequence,
// "Cancel" and "Create". For a stored entity it is the hub of its tools,
// image buttons on two pages. Main thread only.
#ifndef KELVO_SCENES_ADDENTITY_H
#define KELVO_SCENES_ADDENTITY_H

#include <string>

#include "core/entities/PolymerEntity.h"
#include "scenes/AddObject.h"

class Chain;
class ImageButton;
class TextEntry;

class AddEntity : public AddObject<PolymerEntity>
{
public:
	// A new entity whose sequence is the chain's full sequence.
	AddEntity(Scene *parent, Chain *chain);
	// A new entity from one-letter codes, numbered from 1.
	AddEntity(Scene *parent, std::string sequence);
	// The hub of a stored entity.
	AddEntity(Scene *parent, PolymerEntity *entity);

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);

	void showFirstPage();
	void showSecondPage();
	void refreshInfo();
	static void textOrChoose(std::string &text, std::string fallback);

	// Opens the Kelvo space of the entity for the data kind the tag
	// names ("atom_positions", "refined_torsions", "b_factor_space";
	// anything else: refined torsions).
	void loadConfSpaceView(std::string kind);
	// Refines every model of the entity on a pool of workers.
	void serialRefinement();
	void searchPdb();

	TextEntry *nameEntry() const
	{
		return _nameEntry;
	}
protected:
	virtual std::string deleteQuestion();
private:
	void makeEntity();
	void addToolButton(std::string tag, std::string image, double scale,
	                   double x, double y, std::string caption,
	                   double captionY);
	// Throws std::invalid_argument when the entity has no models.
	void checkForModels();
	void create();

	Chain *_chain = nullptr;
	TextEntry *_nameEntry = nullptr;
};

#endif
