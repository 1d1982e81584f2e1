// The mix-in of scenes that hand a table to the user as comma-separated
// text: written to a file whose name the user types, or put on the
// clipboard. The scene supplies the text (supplyCSV) and passes its button
// tags to buttonPressed; the mix-in asks for the file name, writes the
// file and tells the outcome in a message box over the scene.
// Main thread only.
#ifndef KELVO_SCENES_EXPORTSCSV_H
#define KELVO_SCENES_EXPORTSCSV_H

#include <string>

class Button;
class Modal;
class Scene;

class ExportsCSV
{
public:
	virtual ~ExportsCSV() {}

	// Fills the CSV text. which is empty for the plain export and the
	// clipboard copy, or the rest of an "export_" tag.
	virtual void supplyCSV(std::string which) = 0;

	void askForFilename();
	// Writes the CSV text unchanged; answers whether every byte reached
	// the file.
	bool exportCSVToFile(std::string filename);
	void exportCSVToClipboard();
	// "export", "copy_csv", "export_csv" (the file-name answer) and
	// "export_" followed by a part; anything else is ignored.
	void buttonPressed(std::string tag, Button *button);

	// The scene over which the dialogs open; its button responder gets
	// the typed answer.
	void setCSVScene(Scene *scene)
	{
		_csvScene = scene;
	}

	Scene *csvScene() const
	{
		return _csvScene;
	}

	const std::string &csv() const
	{
		return _csv;
	}
protected:
	std::string _csv;
private:
	Scene *_csvScene = nullptr;
	Modal *_nameDialog = nullptr;
};

#endif
