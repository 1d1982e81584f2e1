// The known data files, one line a file with icons for what each holds.
// As a browser (no responder) a click opens the file: its atoms or
// reflections in a display, its metadata in a metadata view. As a
// chooser, restricted to one kind of content, a click leaves and hands
// the file's name to the responders. Refresh rescans the working folder
// and offers to purge models whose files have gone.
//
// What a file holds is looked for on a thread of the view's own, so the
// list shows at once and a file's icons follow when its look is done;
// the looks are kept by the file manager. Main thread only, except
// respond(), which only asks for a refresh at the next frame.
#ifndef KELVO_SCENES_FILEVIEW_H
#define KELVO_SCENES_FILEVIEW_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/files/File.h"
#include "toolkit/Box.h"
#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class FileManager;

class FileView : public ListView, public Responder<FileManager>,
                 public HasResponder<Responder<FileView> >
{
public:
	// The browser.
	FileView(Scene *parent);
	// The chooser; a null responder makes a browser. The flag is unused.
	FileView(Scene *parent, Responder<FileView> *responder, bool);
	virtual ~FileView();

	// Lists only files holding one of these kinds of content, also after
	// a refresh.
	void filterForTypes(File::Type types);

	virtual void setup();
	virtual void refresh();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void respond();

	void handleFileOrError(std::string name);
	// Throws std::runtime_error "File is not of known type" when no
	// reader fits the name.
	void handleFileWithoutChoice(std::string name);
	void returnToResponder(std::string name);

	// The known content flags of a name; when not known yet, the look is
	// asked for and the page is rebuilt once it is done.
	bool contentOf(const std::string &name, File::Type &type);
	// Waits (up to the limit) until no look is waiting; for tests.
	bool looksDone(int ms);
private:
	void askForLook(const std::string &name);
	void lookInBackground();
	void stopLooking();
	void refreshFiles();
	bool chooser();

	FileManager *_manager = nullptr;
	File::Type _filter = File::Nothing;
	// The filtered list as it stood when the page was built.
	std::vector<std::string> _names;

	std::thread _looker;
	std::mutex _lookMutex;
	std::condition_variable _lookWake;
	std::condition_variable _lookIdle;
	std::deque<std::string> _toLook;
	bool _looking = false;
	bool _stop = false;
};

// One line of the file list: the file's name as a button ("file_" and
// the full name) and an icon with a hover text per kind of content.
class FileLine : public Box
{
public:
	// An empty text shows the file name.
	FileLine(FileView *view, std::string filename, std::string text,
	         File::Type types);

	void setup();

	const std::string &filename() const
	{
		return _filename;
	}

	File::Type types() const
	{
		return _types;
	}
private:
	FileView *_view = nullptr;
	std::string _filename;
	std::string _text;
	File::Type _types = File::Nothing;
};

#endif
