// Models of real deposits with their polymers and ligands made by hand
// (chain by chain, leftover residues as ligands), entities that own a
// master sequence, and a sink that keeps the metadata rows sent.
#ifndef KELVO_TESTS_MODELS_FIXTURES_H
#define KELVO_TESTS_MODELS_FIXTURES_H

#include "entities_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/entities/Model.h"
#include "core/atoms/GeometryTable.h"
#include "core/entities/metadata_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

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

// One polymer per listed chain (chain id -> entity name), the other atoms
// as ligands by bonded piece; the model is loaded meanwhile and left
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

	std::vector<Atom *> rest;
	for (Atom *a : atoms->atomVector())
	{
		bool taken = false;
		for (Polymer &p : model.polymers())
		{
			taken = taken || p.atomBelongsToInstance(a);
		}
		if (!taken)
		{
			rest.push_back(a);
		}
	}
	for (const Ligand &l : ligands_from_atoms(model.name(), rest))
	{
		model.addLigand(l);
	}
	model.unload();
}

// A folder of its own under the test folder, made the working folder while
// the object lives.
struct WorkingFolder
{
	std::string path;
	std::string previous;

	explicit WorkingFolder(const std::string &name)
	{
		// The dictionary is read from the assets under the first folder.
		GeometryTable::getAllGeometry();
		char buf[4096];
		previous = getcwd(buf, sizeof(buf)) ? buf : ".";
		path = ::testing::TempDir() + "/kelvo_models_" + name + "_" +
		       std::to_string(getpid());
		std::string cmd = "rm -rf '" + path + "' && mkdir -p '" + path + "/inner'";
		EXPECT_EQ(system(cmd.c_str()), 0);
		EXPECT_EQ(chdir((path + "/inner").c_str()), 0);
	}
	~WorkingFolder()
	{
		EXPECT_EQ(chdir(previous.c_str()), 0);
		std::string cmd = "rm -rf '" + path + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}

	// Every file in the folder and its parent, as names.
	std::string listing() const
	{
		std::string cmd = "cd '" + path + "' && find . -type f | sort";
		std::string out;
		FILE *p = popen(cmd.c_str(), "r");
		char line[512];
		while (p && fgets(line, sizeof(line), p))
		{
			out += line;
		}
		if (p) pclose(p);
		return out;
	}
};

// The first residues of ubiquitin and three waters of chain W, small enough
// to refine in a moment.
inline std::string write_small_model(const std::string &path)
{
	std::ifstream in(data_file("1ubi.pdb"));
	std::ofstream out(path);
	std::string line;
	while (std::getline(in, line))
	{
		if (line.compare(0, 4, "ATOM") == 0 && std::stoi(line.substr(22, 4)) <= 4)
		{
			out << line << "\n";
		}
	}
	out << "HETATM  700  O   HOH W 101      30.000  30.000  30.000  1.00 10.00           O\n"
	    << "HETATM  701  O   HOH W 102      35.000  30.000  30.000  1.00 20.00           O\n"
	    << "HETATM  702  O   HOH W 103      40.000  30.000  30.000  1.00 30.00           O\n"
	    << "END\n";
	return path;
}

#endif
