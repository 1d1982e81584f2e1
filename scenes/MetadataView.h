// The summary of one metadata table: its counts of rows, its rows as a
// table by molecule or by model, its keys and, for a table that is not
// the master table, "Add to database", which merges it into the master
// table. The master table's keys can be deleted from its key list. A
// table that is not the master table belongs to the view.
// Main thread only.
#ifndef KELVO_SCENES_METADATAVIEW_H
#define KELVO_SCENES_METADATAVIEW_H

#include <memory>
#include <string>
#include <vector>

#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class ChooseHeader;
class Metadata;
class TabulatedData;

class MetadataView : public Scene, public Responder<ChooseHeader>
{
public:
	MetadataView(Scene *parent, Metadata *table);
	virtual ~MetadataView();

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);
	// A confirmed deletion from the key list: "__del_" and the key.
	virtual void sendObject(std::string tag, void *object);

	Metadata *table() const
	{
		return _table;
	}
protected:
	// "View data", which opens the table views.
	virtual void addViewButton();
private:
	std::string tableName() const;
	void addToMaster();
	void showViewMenu(Button *button);
	void showTable(bool instances);

	Metadata *_table = nullptr;
	// The rows its table views show; they outlive the views.
	std::vector<std::unique_ptr<TabulatedData> > _tables;
};

// The rows of the added table that the held one already holds under the
// same file name, model or molecule with another value for a key, as
// "<id>: <key>" (held value wins on merging).
std::vector<std::string> metadata_conflicts(const Metadata &held,
                                            const Metadata &added);

// Shows the summary of the table over the parent, in the edition's form;
// it takes a table that is not the master table.
void show_metadata(Scene *parent, Metadata *table);

#endif
