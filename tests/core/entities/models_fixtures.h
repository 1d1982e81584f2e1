// Models of real deposits with their polymers and ligands made by hand
// (chain by chain, leftover residues as ligands), entities that own a
// master sequence, and a sink that keeps the metadata rows sent.
#ifndef KELVO_TESTS_MODELS_FIXTURES_H
#define KELVO_TESTS_MODELS_FIXTURES_H

#include "entities_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/entities/Model.h"
#include "core/entities/metadata_rows.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Entities known by name while the object lives.
struct EntityRegistry
{
	std::map<std::string, std::unique_ptr<MasterEntity>> entities;

	EntityRegistry()
	{
		Entity::setLookup([this](const std::string &name) -> Entity *
		{
			auto it = entities.find(name);
			return it == entities.end() ? nullptr : it->second.get();
		});
	}
	~EntityRegistry() { Entity::setLookup(nullptr); }

	MasterEntity *add(const std::string &name, const std::string &letters)
	{
		entities[name].reset(new MasterEntity(name, letters));
		return entities[name].get();
	}
};

// Every metadata row sent while the object lives.
struct RowSink
{
	std::mutex mutex;
	std::vector<kelvo::MetadataRow> rows;

	RowSink()
	{
		kelvo::set_metadata_sink([this](const kelvo::MetadataRow &row, bool)
		{
			std::lock_guard<std::mutex> lock(mutex);
			rows.push_back(row);
		});
	}
	~RowSink() { kelvo::set_metadata_sink(nullptr); }

	const kelvo::MetadataRow *forMolecule(const std::string &id,
	                                      const std::string &key)
	{
		for (auto &row : rows)
		{
			if (row.count("molecule") && row.at("molecule") == id &&
			    row.count(key))
			{
				return &row;
			}
		}
		return nullptr;
	}
};

// One polymer per listed chain (chain id -> entity name), the others'
// residues as one ligand each; the model is loaded meanwhile and left
// unloaded.
inline void populate(Model &model,
                     const std::map<std::string, std::string> &chains)
{
	model.load(Model::Full);
	AtomContent *atoms = model.currentAtoms();
	for (const auto &entry : chains)
	{
		Chain *chain = atoms->chain(entry.first);
		model.setEntityForChain(entry.first, entry.second);
		Polymer p(model.name(), entry.first, entry.second,
		          chain->fullSequence());
		p.putTorsionRefsInSequence(chain);
		model.addPolymer(p);
	}

	std::map<std::pair<std::string, ResidueId>, AtomGroup> rest;
	for (Atom *a : atoms->atomVector())
	{
		bool taken = false;
		for (Polymer &p : model.polymers())
		{
			taken = taken || p.atomBelongsToInstance(a);
		}
		if (!taken)
		{
			rest[std::make_pair(a->chain(), a->residueId())].add(a);
		}
	}
	for (auto &entry : rest)
	{
		model.addLigand(Ligand(model.name(), &entry.second));
	}
	model.unload();
}

#endif
