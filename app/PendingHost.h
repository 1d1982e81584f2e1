// The command host the programs use until the working environment is
// part of the build: the state file is only looked for, and every other
// command says it cannot run yet.
#ifndef KELVO_APP_PENDINGHOST_H
#define KELVO_APP_PENDINGHOST_H

#include "app/CommandHost.h"
#include "app/Toolkit.h"

class PendingHost : public CommandHost, public Toolkit::Counts
{
public:
	virtual void loadState(const std::string &path);
	virtual void finishProgress();
	virtual bool acceptFile(const std::string &name);
	virtual bool addMetadata(const std::string &file);
	virtual void autoModel();
	virtual void rescan();
	virtual void loadGlobFiles();
	virtual std::vector<std::string> modelIds();
	virtual std::string findModel(const std::string &lowerName);
	virtual void exportModel(const std::string &id);
	virtual void saveState();
	virtual ReportData reportData();

	virtual int coordinateFiles()
	{
		return 0;
	}
	virtual int models()
	{
		return 0;
	}
};

#endif
