/*
 * Shows a list of files and acts on a click in one of two ways, by opening the file or by
 * answering a responder. As each line is built its name is put to the file manager; a name of
 * unknown type goes into _toLook, and the line is drawn without icons for now. The worker takes
 * names from that queue one by one, lets the manager find the type, and asks for a rebuild when
 * the queue runs dry. _lookMutex guards the queue and the flags _looking and _stop, and is
 * released while a file is read.
 */
#include "scenes/FileView.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/atoms/AtomContent.h"
#include "core/files/CsvFile.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "core/utils/FileReader.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "maps/Diffraction.h"
#include "maps/file_reflections.h"
#include "scenes/MetadataView.h"
#include "scenes/edition.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Image.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Library.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace
{
	const char *unknownKind = "File is not of known type";
	const char *refreshImage = "assets/images/refresh.png";

	// A display of a file's own content, which it keeps until its
	// drawings have stopped.
	class FileContentDisplay : public Display
	{
	public:
		FileContentDisplay(Scene *parent)
		: Scene(parent), Mouse2D(parent), Display(parent) {}

		virtual ~FileContentDisplay()
		{
			// The watch threads read the atoms: they end first.
			stopGui();
			// The unique_ptr members are freed before the base class destructor runs, so the
			// units, which hold raw pointers to the same content, are left with none.
			for (DisplayUnit *unit : _units)
			{
				unit->atoms = nullptr;
				unit->diffraction = nullptr;
			}
		}

		std::unique_ptr<AtomContent> atoms;
		std::unique_ptr<Diffraction> reflections;
	};

	struct IconKind
	{
		File::Type flag;
		const char *image;
		double scale, x;
		const char *hover;
	};

	// Each kind has a fixed column, 0.05 apart, so icons line up down the page and an absent kind
	// leaves a gap: a file with a unit cell and metadata alone gets icons at 0.40 and 0.65.
	const IconKind iconKinds[] = {
		{File::UnitCell, "assets/images/unit_cell.png", 0.08, 0.40,
		 "has unit cell"},
		{File::Reflections, "assets/images/reflections.png", 0.08, 0.45,
		 "has reflections"},
		{File::CompAtoms, "assets/images/some_atoms.png", 0.08, 0.50,
		 "has ligand atoms"},
		{File::Geometry, "assets/images/protractor.png", 0.08, 0.55,
		 "has geometry info"},
		{File::MacroAtoms, "assets/images/protein.png", 0.08, 0.60,
		 "has macromolecule atoms"},
		{File::Meta, "assets/images/metadata.png", 0.06, 0.65,
		 "metadata information"},
		{File::Sequences, "assets/images/sequence.png", 0.06, 0.70,
		 "has sequence info"},
	};
}

FileView::FileView(Scene *parent) : FileView(parent, nullptr, false)
{
}

FileView::FileView(Scene *parent, Responder<FileView> *responder, bool)
: ListView(parent)
{
	// The view is both a sender to its own responders and a listener to the manager, so each of
	// these calls names the base it means.
	HasResponder<Responder<FileView> >::setResponder(responder);
	_manager = Environment::environment().fileManager();
	// The manager belongs to the shared environment, so a filter set earlier would otherwise carry
	// over into this list.
	_manager->setFilterType(File::Nothing);
	static_cast<HasResponder<Responder<FileManager> > *>(_manager)
	->setResponder(static_cast<Responder<FileManager> *>(this));
}

FileView::~FileView()
{
	// Detaching comes first, so the manager has no view to notify while the worker is being waited
	// for.
	Responder<FileManager>::detachFromSenders();
	stopLooking();
}

// Ends the worker for good: _stop is never set back, so askForLook() ignores later requests. A
// look in progress is finished first, so the join can last as long as one typeOf() call.
void FileView::stopLooking()
{
	{
		// The lock must be gone before the join, because the worker needs it to see _stop and
		// leave.
		std::lock_guard<std::mutex> lock(_lookMutex);
		_stop = true;
		_toLook.clear();
	}
	_lookWake.notify_all();
	if (_looker.joinable())
	{
		_looker.join();
	}
}

void FileView::filterForTypes(File::Type types)
{
	// Kept here as well, since refreshing and purging both apply it again.
	_filter = types;
	_manager->setFilterType(types);
}

// Judged by the responders registered at the moment of the call, not by how the view was
// constructed.
bool FileView::chooser()
{
	std::lock_guard<std::mutex> lock(responder_detail::mutex());
	return !HasResponder<Responder<FileView> >::_responders.empty();
}

void FileView::setup()
{
	// Every file list shows this title and these pictures: they stay
	// loaded between lists instead of being composed and decoded anew.
	const std::string &title = edition_hooks().fileListTitle;
	addTitle(title);
	Library::getLibrary()->keepText(title, Font::Thick);
	Library::getLibrary()->keepTexture(refreshImage);
	ImageButton *refresh = new ImageButton(refreshImage, this);
	refresh->setReturnTag("refresh");
	refresh->resize(0.08);
	refresh->setCentre(0.9, 0.1);
	addObject(refresh);
	ListView::setup();
}

void FileView::refresh()
{
	// The names are taken before the base class rebuilds the page, because lineCount() and
	// getLine() both read this snapshot.
	_names = _manager->filteredList();
	ListView::refresh();
}

size_t FileView::lineCount()
{
	return _names.size();
}

Renderable *FileView::getLine(int i)
{
	const std::string &name = _names[i];
	File::Type types = File::Nothing;
	contentOf(name, types);
	return new FileLine(this, name, getFilename(name), types);
}

bool FileView::contentOf(const std::string &name, File::Type &type)
{
	if (_manager->knownType(name, type))
	{
		return true;
	}
	type = File::Nothing;
	askForLook(name);
	return false;
}

// Starts the worker at the first request and reuses it afterwards. Names are not compared with
// those waiting, so one asked for again before its look is done is queued twice.
void FileView::askForLook(const std::string &name)
{
	{
		std::lock_guard<std::mutex> lock(_lookMutex);
		if (_stop)
		{
			return;
		}
		_toLook.push_back(name);
		// Set here and not by the worker, so that looksDone() called straight after a request
		// cannot find the view idle.
		_looking = true;
		if (!_looker.joinable())
		{
			_looker = std::thread(&FileView::lookInBackground, this);
		}
	}
	_lookWake.notify_all();
}

void FileView::lookInBackground()
{
	std::unique_lock<std::mutex> lock(_lookMutex);
	while (true)
	{
		// The condition is tested before sleeping, so a name queued before the worker got here is
		// not missed.
		_lookWake.wait(lock, [this] { return _stop || !_toLook.empty(); });
		if (_stop)
		{
			break;
		}
		std::string name = _toLook.front();
		_toLook.pop_front();
		lock.unlock();
		// An exception leaving a thread function would end the program; a look that fails is
		// logged and counts as done.
		try
		{
			_manager->typeOf(name);
		}
		catch (const std::exception &err)
		{
			std::cout << "Could not look at " << name << ": " << err.what()
			          << std::endl;
		}
		lock.lock();
		// One rebuild serves a whole batch: with three names queued and none added, the first two
		// looks find the queue still filled and the third asks for the refresh.
		if (_toLook.empty())
		{
			_looking = false;
			requestRefresh();
			_lookIdle.notify_all();
		}
	}
	// After a stop no look will follow, so a waiter is released instead of running into its time
	// limit.
	_looking = false;
	_lookIdle.notify_all();
}

// Returns false when the limit passes with looks still outstanding, and true at once if none was
// asked for.
bool FileView::looksDone(int ms)
{
	std::unique_lock<std::mutex> lock(_lookMutex);
	return _lookIdle.wait_for(lock, std::chrono::milliseconds(ms),
	                          [this] { return !_looking; });
}

void FileView::respond()
{
	std::cout << "Triggered response" << std::endl;
	requestRefresh();
}

void FileView::refreshFiles()
{
	_manager->loadGlobFiles();
	// Files changed on disk are looked at afresh.
	_manager->forgetTypes();
	// This count only decides whether to ask; the call with true waits for the "yes_purge" answer.
	int n = _manager->unloadMissingFiles(false);
	// The rescan lists every file again; a chooser keeps to its kind.
	_manager->setFilterType(_filter);
	if (n > 0)
	{
		setModal(new AskYesNo(this, std::to_string(n) +
		                      " non-existent files were found \nwhich are "
		                      "used in existing models.\nPurge models and "
		                      "filenames?", "purge", this));
	}
	refresh();
}

void FileView::buttonPressed(std::string tag, Button *button)
{
	Scene::buttonPressed(tag, button);

	// A search limited to position 0 is a prefix test. "file_a.csv" yields "a.csv", while a bare
	// "file_" has no name and is passed over.
	if (tag.rfind("file_", 0) == 0 && tag.size() > 5)
	{
		std::string name = Button::tagEnd(tag, "file_");
		if (chooser())
		{
			returnToResponder(name);
		}
		else
		{
			handleFileOrError(name);
		}
	}
	else if (tag == "refresh")
	{
		refreshFiles();
	}
	else if (tag == "yes_purge")
	{
		_manager->unloadMissingFiles(true);
		_manager->setFilterType(_filter);
		refresh();
	}

	// The default handler has had "back" already.
	if (tag != "back")
	{
		ForwardBackward::buttonPressed(tag, button);
	}
}

// Shows a std::runtime_error as a message; exceptions of other types pass through to the caller.
void FileView::handleFileOrError(std::string name)
{
	try
	{
		handleFileWithoutChoice(name);
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
	}
}

// The first matching branch wins, in the order atoms, reflections, metadata: a file flagged with
// both atoms and reflections opens as atoms. The reader is destroyed on return, so what is
// displayed must not depend on it.
void FileView::handleFileWithoutChoice(std::string name)
{
	File::Flavour flavour = File::flavour(name);
	std::unique_ptr<File> file;
	// JSON and unrecognised files are not opened, and end in the same error as a name for which
	// openUnknown() gives null.
	if (flavour != File::Other && flavour != File::JSON)
	{
		file.reset(File::openUnknown(name));
	}
	if (!file)
	{
		throw std::runtime_error(unknownKind);
	}
	file->parse();
	File::Type type = file->cursoryLook();

	if (type & (File::CompAtoms | File::MacroAtoms))
	{
		// Flags can promise atoms that the parsed file does not have; then nothing opens and no
		// message appears.
		if (file->atomCount() + file->compAtomCount() == 0)
		{
			return;
		}
		if (edition_hooks().showAtoms)
		{
			edition_hooks().showAtoms(this, file->atoms());
			return;
		}
		// The unique_ptr owns the display until it is shown, so an exception during loading frees
		// it along with its atoms.
		std::unique_ptr<FileContentDisplay> display(new FileContentDisplay(this));
		display->atoms.reset(file->atoms());
		DisplayUnit *unit = new DisplayUnit();
		unit->display = display.get();
		display->addDisplayUnit(unit);
		unit->loadAtoms(display->atoms.get(), nullptr);
		unit->displayAtoms(false, false);
		display.release()->show();
	}
	else if (type & File::Reflections && edition_hooks().showReflections)
	{
		std::unique_ptr<Diffraction> data(diffraction_data(*file));
		if (!data)
		{
			throw std::runtime_error("No reflections in " + name);
		}
		edition_hooks().showReflections(this, data.release());
	}
	else if (type & File::Reflections)
	{
		std::unique_ptr<FileContentDisplay> display(new FileContentDisplay(this));
		display->reflections.reset(diffraction_data(*file));
		// Throwing here also destroys the display, which has no unit yet.
		if (!display->reflections)
		{
			throw std::runtime_error("No reflections in " + name);
		}
		DisplayUnit *unit = new DisplayUnit();
		unit->display = display.get();
		display->addDisplayUnit(unit);
		unit->loadReflections(display->reflections.get());
		display.release()->show();
	}
	else if (type & File::Meta)
	{
		CsvFile *csv = dynamic_cast<CsvFile *>(file.get());
		// Metadata is taken from CSV readers alone; another reader with this flag opens nothing.
		if (csv != nullptr)
		{
			show_metadata(this, csv->metadata());
		}
	}
}

void FileView::returnToResponder(std::string name)
{
	// Leaving comes before answering, so a scene opened by the responder follows the step back.
	// The view must outlive back(0), as it still sends the response.
	back(0);
	sendResponse(name, nullptr);
}

FileLine::FileLine(FileView *view, std::string filename, std::string text,
                   File::Type types)
: _view(view), _filename(filename), _text(text.empty() ? filename : text),
  _types(types)
{
	_name = "FileLine";
	setup();
}

void FileLine::setup()
{
	TextButton *button = new TextButton(_text, _view, false, Font::Thin);
	button->setReturnTag("file_" + _filename);
	button->resize(0.9);
	button->setLeft(0, 0);
	// Directories are listed but cannot be opened, so their button is faded and takes no clicks.
	if (is_directory(_filename))
	{
		button->setInert(true);
		button->setAlpha(-0.4);
	}
	addObject(button);

	for (const IconKind &kind : iconKinds)
	{
		if (!(_types & kind.flag))
		{
			continue;
		}
		Library::getLibrary()->keepTexture(kind.image);
		Image *icon = new Image(kind.image);
		icon->resize(kind.scale);
		icon->setCentre(kind.x, 0);
		icon->addAltTag(kind.hover);
		addObject(icon);
	}
}
