// What the command interpreter asks of the working environment, one call
// per command. The program's host forwards to the environment and its
// managers; tests give a host of their own. Calls come on the command
// thread, one at a time.
#ifndef KELVO_APP_COMMANDHOST_H
#define KELVO_APP_COMMANDHOST_H

#include <string>
#include <vector>

struct ReportData;

class CommandHost
{
public:
	virtual ~CommandHost() {}

	// "environment": restores the state file (or says it is missing).
	virtual void loadState(const std::string &path) = 0;
	// Tells the progress view the restoring is over, also after a failure.
	virtual void finishProgress() = 0;
	// "load": lists an existing file; false when it is absent or known.
	virtual bool acceptFile(const std::string &name) = 0;
	// "add": merges a metadata table; false when the file holds none.
	virtual bool addMetadata(const std::string &file) = 0;
	virtual void autoModel() = 0;
	virtual void rescan() = 0;
	// Any thread: a running "automodel" or "rescan" stops after the file
	// or model it is at, for good (the program is ending).
	virtual void interrupt() {}
	// "get-files-native-app": every entry of the working folder.
	virtual void loadGlobFiles() = 0;
	// Model ids in the model manager's order.
	virtual std::vector<std::string> modelIds() = 0;
	// The id of the model whose lower-cased name is given, or "".
	virtual std::string findModel(const std::string &lowerName) = 0;
	// Writes kelvo_<model>.pdb (.cif for an mmCIF model; a safe name) in
	// the working folder and returns the line that says what was written;
	// throws with the reason when nothing was.
	virtual std::string exportModel(const std::string &id) = 0;
	// The main menu's "Save": the state file kelvo.json in the working
	// folder; throws with the reason when it cannot be written, or when
	// saveWarning gives one and overwrite is not set.
	virtual void saveState(bool overwrite = false) = 0;
	// Why saving needs the user's word first ("" when it does not): the
	// state file could not be read, or another program replaced it.
	virtual std::string saveWarning() { return ""; }
	// What the text report shows.
	virtual ReportData reportData() = 0;
};

#endif
