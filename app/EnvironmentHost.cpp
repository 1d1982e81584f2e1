#include "app/EnvironmentHost.h"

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

namespace
{
	Environment &env()
	{
		return Environment::environment();
	}
}

void EnvironmentHost::loadState(const std::string &path)
{
	env().load(path);
}

void EnvironmentHost::finishProgress()
{
	Responder<Progressor> *r = Environment::progressResponder();
	if (r != nullptr)
	{
		r->sendObject("finish", nullptr);
	}
}

bool EnvironmentHost::acceptFile(const std::string &name)
{
	// The interpreter says what became of the name, so the quiet call.
	return env().fileManager()->acceptFile(name, false);
}

bool EnvironmentHost::addMetadata(const std::string &file)
{
	return env().addMetadata(file) > 0;
}

void EnvironmentHost::autoModel()
{
	Environment::autoModel();
}

void EnvironmentHost::rescan()
{
	Environment::rescanModels();
}

void EnvironmentHost::loadGlobFiles()
{
	env().fileManager()->loadGlobFiles();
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
	return m == nullptr ? "" : m->id();
}

void EnvironmentHost::exportModel(const std::string &id)
{
	Model *m = env().modelManager()->model(id);
	if (m != nullptr)
	{
		m->export_refined("kelvo");
	}
}

void EnvironmentHost::saveState()
{
	env().save("kelvo.json");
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
		list.push_back(e);
		ReportEntity re;
		re.name = e->name();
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
