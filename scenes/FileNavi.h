// The folder navigator: a paged list of the entries of one folder, starting
// in the home folder. Folders are entered by a click, ".." goes up, and
// "[choose]" sends the current folder to the responders and leaves.
// Main thread only.
#ifndef KELVO_SCENES_FILENAVI_H
#define KELVO_SCENES_FILENAVI_H

#include <string>
#include <vector>

#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class Text;

class FileNavi : public ListView, public HasResponder<Responder<FileNavi> >
{
public:
	FileNavi(Scene *parent);
	virtual ~FileNavi();

	// Moves to a folder (the home folder when empty), listed from its first
	// page. Throws std::runtime_error when the folder cannot be listed.
	void getPathContents(std::string path);
	std::string formNextPath(std::string name) const;

	virtual void setup();
	virtual void refresh();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	const std::string &path() const
	{
		return _path;
	}

	const std::vector<std::string> &entries() const
	{
		return _entries;
	}

	Text *pathLabel() const
	{
		return _pathLabel;
	}
private:
	std::string _path;
	std::vector<std::string> _entries;
	Text *_pathLabel = nullptr;
};

#endif
