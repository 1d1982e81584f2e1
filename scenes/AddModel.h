// The form of one model: its initial coordinate file, its name, the
// entity of each chain and its diffraction data file. A new model is the
// scene's own until "create" stores a copy; a stored model's file and name
// cannot change here. The files come from the file list as a chooser.
// Main thread only.
#ifndef KELVO_SCENES_ADDMODEL_H
#define KELVO_SCENES_ADDMODEL_H

#include <string>

#include "core/entities/Model.h"
#include "scenes/AddObject.h"
#include "scenes/FileView.h"
#include "toolkit/Responder.h"

class TextButton;
class TextEntry;

class AddModel : public AddObject<Model>, public Responder<FileView>
{
public:
	// A new model.
	AddModel(Scene *parent);
	// A stored model.
	AddModel(Scene *parent, Model *model);
	virtual ~AddModel();

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);
	// The file list's answer: the chosen file's name.
	virtual void sendObject(std::string tag, void *object);

	void refreshInfo();
	static void fileTextOrChoose(std::string &text, std::string fallback);

	TextEntry *nameEntry() const
	{
		return _nameEntry;
	}
protected:
	virtual std::string deleteQuestion();
private:
	void addRow(double y, std::string label, std::string hover,
	            Renderable *value);
	void chooseFile(File::Type types);
	void create();

	TextButton *_initialFileButton = nullptr;
	TextButton *_dataFileButton = nullptr;
	TextEntry *_nameEntry = nullptr;
	std::string _lastTag;
};

#endif
