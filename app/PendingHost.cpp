/*
 * Answers the commands where no environment is available: most of them throw a message that the
 * interpreter prints and counts as a failure. Restoring a file that does not exist passes quietly,
 * and model lookups find nothing.
 */
#include "app/PendingHost.h"

#include <iostream>
#include <stdexcept>

#include "app/Reporter.h"
#include "core/entities/Progressor.h"
#include "core/utils/FileReader.h"

namespace
{
	void unavailable(const std::string &what)
	{
		throw std::runtime_error(what + " is not available in this build.");
	}
}

void PendingHost::loadState(const std::string &path)
{
	if (!file_exists(path))
	{
		std::cout << "Could not find json environment." << std::endl;
		// No exception leaves on this path, so the interpreter does not send "finish" and it has
		// to be sent here.
		finishProgress();
		return;
	}
	unavailable("Restoring " + path);
}

void PendingHost::finishProgress()
{
	Responder<Progressor> *r = Progressor::progressResponder();
	if (r != nullptr)
	{
		r->sendObject("finish", nullptr);
	}
}

bool PendingHost::acceptFile(const std::string &name)
{
	unavailable("Loading " + name);
	// Never reached, since unavailable throws; it only satisfies the return type.
	return false;
}

bool PendingHost::addMetadata(const std::string &file)
{
	unavailable("Adding metadata from " + file);
	return false;
}

void PendingHost::autoModel()
{
	unavailable("Automatic modelling");
}

void PendingHost::rescan()
{
	unavailable("Rescanning models");
}

void PendingHost::loadGlobFiles()
{
	unavailable("Loading the working folder");
}

std::vector<std::string> PendingHost::modelIds()
{
	// With no ids, "export" records "No model to export".
	return {};
}

std::string PendingHost::findModel(const std::string &)
{
	return "";
}

void PendingHost::exportModel(const std::string &id)
{
	unavailable("Exporting " + id);
}

void PendingHost::saveState()
{
	unavailable("Saving kelvo.json");
}

ReportData PendingHost::reportData()
{
	return ReportData();
}
