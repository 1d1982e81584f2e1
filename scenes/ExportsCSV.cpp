/*
 * Carries a scene's table to a file or the clipboard. For a file, supplyCSV() fills _csv before
 * the name is asked for, and the text waits there until the answer returns as "export_csv" and
 * exportCSVToFile() writes it.
 */
#include "scenes/ExportsCSV.h"

#include <fstream>

#include <SDL2/SDL.h>

#include "core/utils/Line.h"
#include "toolkit/AskForText.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Scene.h"
#include "toolkit/TextEntry.h"

void ExportsCSV::askForFilename()
{
	if (_csvScene == nullptr)
	{
		return;
	}
	AskForText *ask = new AskForText(_csvScene, "File name to save to:",
	                                 "export_csv", _csvScene,
	                                 TextEntry::Anything);
	_nameDialog = ask;
	_csvScene->setModal(ask);
}

bool ExportsCSV::exportCSVToFile(std::string filename)
{
	print_line("I am here");
	// Binary mode keeps line ends as they are in _csv, and an existing file is emptied first.
	std::ofstream file(filename, std::ios::out | std::ios::trunc |
	                             std::ios::binary);

	// The dialog usually closed itself before answering; close it only
	// while it is still the one shown, never a dialog that came after.
	if (_csvScene != nullptr && _nameDialog != nullptr &&
	    _csvScene->modal() == _nameDialog)
	{
		_csvScene->removeModal();
	}
	// The pointer serves only for the comparison above and is not followed, since the dialog may
	// already be gone.
	_nameDialog = nullptr;

	bool written = false;
	if (file.is_open())
	{
		file << _csv;
		file.close();
		// A full disk or a size limit shows up only here, at the flush.
		written = !file.fail();
	}

	if (written)
	{
		print_line("Success");
	}
	else
	{
		print_line("fail");
	}
	if (_csvScene != nullptr)
	{
		_csvScene->setModal(new BadChoice(_csvScene, written
		                                  ? "Exported file"
		                                  : "Failure writing file"));
	}
	return written;
}

void ExportsCSV::exportCSVToClipboard()
{
	SDL_SetClipboardText(_csv.c_str());
}

void ExportsCSV::buttonPressed(std::string tag, Button *button)
{
	// The order of the tests matters: "export_csv" also starts with the prefix and must be caught
	// before the general case. There "export_angles" supplies "angles", while a bare "export_" is
	// ignored by the size test.
	const std::string prefix = "export_";
	if (tag == "export")
	{
		supplyCSV("");
		askForFilename();
	}
	else if (tag == "copy_csv")
	{
		supplyCSV("");
		exportCSVToClipboard();
	}
	else if (tag == "export_csv")
	{
		TextEntry *entry = dynamic_cast<TextEntry *>(button);
		std::string name = entry ? entry->_scratch : std::string();
		exportCSVToFile(name);
	}
	else if (tag.size() > prefix.size() && tag.rfind(prefix, 0) == 0)
	{
		supplyCSV(tag.substr(prefix.size()));
		askForFilename();
	}
}
