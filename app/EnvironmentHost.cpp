/*
 * Carries out the commands through the single Environment and its managers, and gives the
 * interpreter plain strings and report values instead of entities or models. Long modelling runs
 * receive the address of one shared flag, which interrupt raises from another thread. Failures
 * leave as exceptions or false results, which the interpreter prints and counts.
 */
#include "app/EnvironmentHost.h"

#include <algorithm>

#include "app/DrovWindow.h"
#include "app/Reporter.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/files/File.h"
#include "core/files/FileManager.h"

#include <stdexcept>

namespace
{
	Environment &env()
	{
		return Environment::environment();
	}
}

void EnvironmentHost::loadState(const std::string &path)
{
	try
	{
		env().load(path);
	}
	catch (const std::exception &e)
	{
		// Told in the window too: the project on show is not the file's.
		DrovWindow::showProblem(e.what());
		// Passed on so that the interpreter still ends the progress view and records the failure.
		throw;
	}
}

void EnvironmentHost::finishProgress()
{
	// There may be no responder, for instance when no loading view is listening.
	Responder<Progressor> *r = Environment::progressResponder();
	if (r != nullptr)
	{
		r->sendObject("finish", nullptr);
	}
}

bool EnvironmentHost::acceptFile(const std::string &name)
{
	// The interpreter says what became of the name, so the quiet call.
	return env().acceptFile(name);
}

bool EnvironmentHost::addMetadata(const std::string &file)
{
	// File types are bit flags, so one file can have several. Without the Meta bit nothing is
	// added, and false makes the interpreter report the file.
	if ((File::typeUnknown(file, File::CSV) & File::Meta) == 0)
	{
		return false;
	}
	env().addMetadata(file);
	return true;
}

void EnvironmentHost::autoModel()
{
	// The run gets the flag's address, not its value, so that an interrupt made while it works can
	// be seen.
	Environment::autoModel(&_interrupted);
}

void EnvironmentHost::rescan()
{
	Environment::rescanModels(&_interrupted);
}

void EnvironmentHost::interrupt()
{
	// Nothing here lowers the flag again, so a run started later finds it raised too.
	_interrupted = true;
}

void EnvironmentHost::loadGlobFiles()
{
	env().loadFolderFiles();
}

std::vector<std::string> EnvironmentHost::modelIds()
{
	std::vector<std::string> ids;
	for (const Model &m : env().modelManager()->models())
	{
		ids.push_back(m.id());
	}
	return ids;
}

std::string EnvironmentHost::findModel(const std::string &lowerName)
{
	Model *m = env().modelManager()->model(lowerName);
	// Gives back the model's own id, which may differ in case from the name searched for.
	return m == nullptr ? "" : m->id();
}

std::string EnvironmentHost::exportModel(const std::string &id)
{
	Model *m = env().modelManager()->model(id);
	if (m == nullptr)
	{
		// The interpreter puts "Could not export model" and the id in front of this text.
		throw std::runtime_error("no model named " + id);
	}
	// Read before the export, so the message describes the model as it was when writing began.
	const bool refined = m->refined();
	const std::string name = m->export_refined("kelvo");
	return refined ? "Wrote " + name + " with the positions rebuilt from its refined torsions."
	               : "Wrote " + name + " at the deposited positions: the model is not refined yet.";
}

void EnvironmentHost::saveState(bool overwrite)
{
	env().save("kelvo.json", overwrite);
}

std::string EnvironmentHost::saveWarning()
{
	return env().saveWarning("kelvo.json");
}

ReportData EnvironmentHost::reportData()
{
	ReportData data;
	data.userDir = FileManager::_userDir;

	EntityManager *entities = env().entityManager();
	std::vector<Entity *> list;
	for (size_t i = 0; i < entities->objectCount(); i++)
	{
		Entity *e = entities->object(i);
		// Keeps the entities in report order for the model loop below, so that perEntity[i] of a
		// model belongs to data.entities[i].
		list.push_back(e);
		ReportEntity re;
		re.name = e->name();
		// Both tests are needed, as the pointer is followed just below.
		re.hasSequence = e->hasSequence() && e->sequence() != nullptr;
		if (re.hasSequence)
		{
			re.sequence = e->sequence()->str();
		}
		for (Model *m : e->models())
		{
			ReportEntity::Holder h;
			h.model = m->id();
			h.molecules = (int)m->instanceCountForEntity(e->name());
			re.models.push_back(h);
		}
		data.entities.push_back(re);
	}

	for (Model &m : env().modelManager()->models())
	{
		ReportModel rm;
		rm.name = m.id();
		for (Entity *e : list)
		{
			std::vector<ReportModel::Molecule> molecules;
			for (Polymer *p : m.polymersForEntity(e))
			{
				molecules.push_back({p->id(), p->isRefined()});
			}
			// The set is ordered by address, which changes between runs.
			std::sort(molecules.begin(), molecules.end(),
			          [](const ReportModel::Molecule &a,
			             const ReportModel::Molecule &b)
			{
				return a.id < b.id;
			});
			// Added even when empty: skipping an entity without molecules would shift the later
			// ones out of step with data.entities.
			rm.perEntity.push_back(molecules);
		}
		data.models.push_back(rm);
	}
	return data;
}

int EnvironmentHost::coordinateFiles()
{
	int count = 0;
	for (const std::string &name : env().fileManager()->fileList())
	{
		// Tests one bit, so a file that holds other kinds of data besides coordinates still
		// counts.
		if (File::typeUnknown(name) & File::MacroAtoms)
		{
			count++;
		}
	}
	return count;
}

int EnvironmentHost::models()
{
	return (int)env().modelManager()->objectCount();
}
