// The command host of the programs: every command goes to the one
// environment and its managers.
#ifndef KELVO_APP_ENVIRONMENTHOST_H
#define KELVO_APP_ENVIRONMENTHOST_H

#include <atomic>

#include "app/CommandHost.h"
#include "app/Toolkit.h"

// Offers two interfaces on one object, so that the window, which holds only a CommandHost pointer,
// can reach the counts by a dynamic_cast. Apart from the interrupt flag it has no state of its
// own.
class EnvironmentHost : public CommandHost, public Toolkit::Counts
{
public:
	virtual void loadState(const std::string &path);
	virtual void finishProgress();
	virtual bool acceptFile(const std::string &name);
	virtual bool addMetadata(const std::string &file);
	virtual void autoModel();
	virtual void rescan();
	virtual void interrupt();
	virtual void loadGlobFiles();
	virtual std::vector<std::string> modelIds();
	virtual std::string findModel(const std::string &lowerName);
	virtual std::string exportModel(const std::string &id);
	virtual void saveState(bool overwrite = false);
	virtual std::string saveWarning();
	virtual ReportData reportData();

	virtual int coordinateFiles();
	virtual int models();
private:
	// Atomic because interrupt may set it from any thread while a run on the command thread reads
	// it.
	std::atomic<bool> _interrupted{false};
};

#endif
