// Entities of real deposits laid out in Kelvo spaces without a window: the
// pentamer of 1tii (chains D to H) with its torsions taken from the file,
// in a working folder of its own, and a metadata table of the test's.
#ifndef KELVO_TESTS_KSPACE_FIXTURES_H
#define KELVO_TESTS_KSPACE_FIXTURES_H

#include "models_fixtures.h"

#include "core/data/Metadata.h"
#include "core/entities/EntityManager.h"
#include "core/entities/PolymerEntity.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/KelvoSpaceItem.h"

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// 1tii with chain E lacking its first ten residues and chain F seven in
// its middle, written into the working folder.
inline std::string write_cut_pentamer(const std::string &path)
{
	std::ifstream in(data_file("1tii.pdb"));
	std::ofstream out(path);
	std::string line;
	std::map<char, int> first;
	while (std::getline(in, line))
	{
		bool atom = line.compare(0, 4, "ATOM") == 0;
		if (atom)
		{
			char chain = line[21];
			int number = std::stoi(line.substr(22, 4));
			if (!first.count(chain))
			{
				first[chain] = number;
			}
			int along = number - first[chain];
			if ((chain == 'E' && along < 10) ||
			    (chain == 'F' && along >= 40 && along < 47))
			{
				continue;
			}
		}
		out << line << "\n";
	}
	return path;
}

struct PentamerSpace
{
	explicit PentamerSpace(const std::string &file = "",
	                       const std::string &name = "pentamer")
	: folder("kspace_" + std::to_string(++_count)),
	  previous(EntityManager::manager())
	{
		std::string path = file.empty() ? data_file("1tii.pdb") : file;
		EntityManager::setManager(&manager);
		{
			Structure s(data_file("1tii.pdb"));
			Polymer d("template", "D", "", s.chain("D")->fullSequence());
			d.putTorsionRefsInSequence(s.chain("D"));
			PolymerEntity e;
			e.setName(name);
			e.setSequence(d.sequence());
			entity = manager.insertIfUnique(e);
		}

		model.setFilename(path);
		std::map<std::string, std::string> chains;
		for (const char *c : {"D", "E", "F", "G", "H"})
		{
			chains[c] = name;
		}
		populate(model, chains);
		manager.checkModelsForReferences({&model});

		model.load(Model::Full);
		for (Polymer &p : model.polymers())
		{
			p.extractTorsionAngles(model.currentAtoms(), false);
		}
		model.unload();
	}

	~PentamerSpace()
	{
		roots.clear();
		Item::resolveDeletions();
		manager.purgeModel(&model);
		EntityManager::setManager(previous);
	}

	// A root space of the kind, laid out, reading the test's table.
	KelvoSpaceItem *space(kelvo::ConfType kind)
	{
		KelvoSpaceItem *root = new KelvoSpaceItem(entity);
		root->setKind(kind);
		root->setMetadataSource(&table);
		roots.emplace_back(root);
		root->makeView(nullptr);
		// The cloud's inversion thread reworks the data set the tests read.
		if (root->view() != nullptr)
		{
			root->view()->waitForInvert();
		}
		return root;
	}

	Polymer *polymer(const std::string &chain)
	{
		return model.polymerForChain(chain);
	}

	// One row for the molecule of the chain.
	void note(const std::string &chain, const std::string &key,
	          const std::string &value)
	{
		KeyValues row;
		row["instance"] = Value(polymer(chain)->id());
		row[key] = Value(value);
		table.addKeyValues(row, true);
	}

	WorkingFolder folder;
	EntityManager *previous;
	EntityManager manager;
	Model model;
	PolymerEntity *entity = nullptr;
	Metadata table;
	std::vector<std::unique_ptr<KelvoSpaceItem> > roots;
	static int _count;
};

#endif
