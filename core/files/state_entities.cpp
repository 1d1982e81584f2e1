// Records of the entity managers and the entities of both kinds.
#include "core/files/state_file.h"

#include "core/data/VisualPreferences.h"
#include "core/entities/EntityManager.h"
#include "core/entities/LigandEntity.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Sequence.h"
#include "core/utils/Line.h"

#include <iostream>

// Converts display preferences, polymer and ligand entities and their managers to and from JSON,
// as to_json and from_json overloads that the json library finds by argument type. The records
// nest: the top manager holds one record per kind, each with an "entities" array whose items carry
// a name and visuals, and for polymers a sequence. Polymer data must be readable, while a JSON
// error in the ligand record costs only the ligands.
void to_json(json &j, const VisualPreferences &v)
{
	j = json::object();
	j["calpha"] = v.showsCAlpha();
	j["ball_and_stick"] = v.ballAndStick();
	j["bas_residues"] = v.residues();
}

void from_json(const json &j, VisualPreferences &v)
{
	// All three values are read into locals before the first setter runs, so a missing or mistyped
	// key leaves v unchanged.
	bool calpha = j.at("calpha").get<bool>();
	bool bas = j.at("ball_and_stick").get<bool>();
	std::vector<ResidueId> ids;
	for (const json &id : array_at(j, "bas_residues"))
	{
		ids.push_back(id.get<ResidueId>());
	}
	v.setShowsCAlpha(calpha);
	v.setBallAndStick(bas);
	v.setResidues(ids);
}

void to_json(json &j, const PolymerEntity &ce)
{
	PolymerEntity &e = const_cast<PolymerEntity &>(ce);
	j = json::object();
	j["name"] = e.name();
	j["sequence"] = *e.sequence();
	j["visuals"] = e.visualPreferences();
}

void from_json(const json &j, PolymerEntity &e)
{
	e.setName(j.at("name").get<std::string>());
	Sequence master;
	from_json(j.at("sequence"), master);
	e.setSequence(&master);
	try
	{
		// Read into a local, so a failure halfway leaves the entity's own preferences as they
		// were. StateValueError is caught ahead of the general handler so that it still reaches
		// the caller.
		VisualPreferences visuals;
		from_json(j.at("visuals"), visuals);
		e.visualPreferences() = visuals;
	}
	catch (const StateValueError &)
	{
		throw;
	}
	catch (const std::exception &)
	{
		// Older files keep no display preferences.
	}
	e.clickTicker();
}

void to_json(json &j, const LigandEntity &ce)
{
	LigandEntity &e = const_cast<LigandEntity &>(ce);
	j = json{{"name", e.name()}, {"visuals", e.visualPreferences()}};
}

void from_json(const json &j, LigandEntity &e)
{
	e.setName(j.at("name").get<std::string>());
	// Unlike a polymer's, a ligand's visuals are required: without the key, at() throws a
	// json::exception that ends the reading of the whole ligand list.
	from_json(j.at("visuals"), e.visualPreferences());
	e.clickTicker();
}

template <class Kind, class T>
static void kind_to_json(json &j, const Kind &cm)
{
	json list = json::array();
	for (const T &e : const_cast<Kind &>(cm).objects())
	{
		list.push_back(e);
	}
	j = json{{"entities", list}};
}

template <class Kind, class T>
static void kind_from_json(const json &j, Kind &m)
{
	// Entities are built in place in a separate list and swapped in only once every one has been
	// read, so a bad entry leaves the manager's list untouched. The previous entities are
	// destroyed with the local list on return.
	std::list<T> read;
	for (const json &e : array_at(j, "entities"))
	{
		read.emplace_back();
		from_json(e, read.back());
	}
	m.objects().swap(read);
}

void to_json(json &j, const PolymerEntityManager &m)
{
	kind_to_json<PolymerEntityManager, PolymerEntity>(j, m);
}

void from_json(const json &j, PolymerEntityManager &m)
{
	kind_from_json<PolymerEntityManager, PolymerEntity>(j, m);
}

void to_json(json &j, const LigandEntityManager &m)
{
	kind_to_json<LigandEntityManager, LigandEntity>(j, m);
}

void from_json(const json &j, LigandEntityManager &m)
{
	kind_from_json<LigandEntityManager, LigandEntity>(j, m);
}

void to_json(json &j, const EntityManager &cem)
{
	EntityManager &em = const_cast<EntityManager &>(cem);
	j = json::object();
	j["polymer_entity_manager"] = em.polymerEntityManager();
	try
	{
		j["ligand_entity_manager"] = em.ligandEntityManager();
	}
	catch (const json::exception &err)
	{
		Line() << "Warning: ligand entities not saved: " << err.what();
	}
}

void from_json(const json &j, EntityManager &em)
{
	from_json(j.at("polymer_entity_manager"), em.polymerEntityManager());
	try
	{
		from_json(j.at("ligand_entity_manager"), em.ligandEntityManager());
	}
	catch (const json::exception &err)
	{
		if (j.contains("ligand_entity_manager"))
		{
			Line() << "Warning: ligand entities not read: " << err.what();
		}
		// Entities held from before the load must not stay beside the newly read polymers, so the
		// list is emptied whether the key was absent, which gives no warning, or its content
		// failed.
		em.ligandEntityManager().objects().clear();
	}
}
