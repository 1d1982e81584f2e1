#pragma once

#include <chrono>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "../core/entities/models_fixtures.h"
#include "core/data/TorsionData.h"
#include "core/entities/EntityManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/utils/ClusterSVD.h"
#include "motion/AtomWarp.h"
#include "motion/Warp.h"
#include "motion/WarpControl.h"

// 1tii's B pentamer (chains D to H) as five molecules of one entity,
// refined, in a working folder of its own; chain D the reference, loaded
// while the fixture lives. With a last residue, only the residues up to it
// (a plan over the whole chains takes minutes). warp() builds a warp of the reference with the
// atom motions of the five molecules' Kelvo space, as the warp map view
// does.
struct RefinedPentamer
{
	explicit RefinedPentamer(const std::string &name, int lastResidue = 0)
	: folder("warp_" + name)
	{
		const std::string file = lastResidue > 0 ? pentamer_excerpt(lastResidue)
		                                         : data_file("1tii.pdb");
		EntityManager::setManager(&manager);
		{
			Structure s("1tii.pdb");
			Polymer d("template", "D", "", s.chain("D")->fullSequence());
			d.putTorsionRefsInSequence(s.chain("D"));
			PolymerEntity e;
			e.setName("pentamer");
			e.setSequence(d.sequence());
			entity = manager.insertIfUnique(e);
		}
		model.setName("1tii");
		model.setFilename(file);
		std::map<std::string, std::string> chains;
		for (const char *c : {"D", "E", "F", "G", "H"})
		{
			chains[c] = "pentamer";
		}
		populate(model, chains);
		manager.checkModelsForReferences({&model});
		model.refine(true, false);
		for (Polymer &p : model.polymers())
		{
			instances.push_back(&p);
		}
		reference = model.polymerForChain("D");
		entity->setReference(reference);
		reference->load();
		reference->currentAtoms()->recalculate();
	}

	~RefinedPentamer()
	{
		controls.clear();
		warps.clear();
		reference->unload();
		manager.purgeModel(&model);
		EntityManager::setManager(nullptr);
	}

	// The pentamer's atoms up to that residue, in the working folder.
	static std::string pentamer_excerpt(int lastResidue)
	{
		std::ifstream in(data_file("1tii.pdb"));
		const std::string path = folder_file("pentamer.pdb");
		std::ofstream out(path);
		std::string line;
		while (std::getline(in, line))
		{
			if (line.rfind("ATOM", 0) == 0 && std::string("DEFGH").find(line[21]) != std::string::npos &&
			    std::stoi(line.substr(22, 4)) <= lastResidue)
			{
				out << line << "\n";
			}
		}
		out << "END\n";
		return path;
	}

	static std::string folder_file(const std::string &name)
	{
		char buf[4096];
		return std::string(getcwd(buf, sizeof(buf)) ? buf : ".") + "/" + name;
	}

	AtomWarp &atomWarp()
	{
		if (!_atomWarp)
		{
			_atomWarp.reset(new AtomWarp(instances, reference));
			data.reset(_atomWarp->data());
			cluster.reset(_atomWarp->cluster());
		}
		return *_atomWarp;
	}

	// A warp from the file with the space's motions; owned here.
	Warp *warp(const std::string &file)
	{
		warps.emplace_back(Warp::warpFromFile(reference, file));
		Warp *w = warps.back().get();
		w->setAtomMotions(atomWarp().mappedMotions(w->dimensions(), w->atoms()));
		return w;
	}

	WarpControl *control(Warp *w)
	{
		controls.emplace_back(new WarpControl(w, w->torsionWarp(), atomWarp().data(),
		                                      atomWarp().cluster()));
		return controls.back().get();
	}

	WorkingFolder folder;
	EntityManager manager;
	Model model;
	PolymerEntity *entity = nullptr;
	std::vector<Instance *> instances;
	Instance *reference = nullptr;
	std::unique_ptr<TorsionData> data;
	std::unique_ptr<ClusterSVD> cluster;
	std::vector<std::unique_ptr<WarpControl>> controls;
	std::vector<std::unique_ptr<Warp>> warps;

private:
	std::unique_ptr<AtomWarp> _atomWarp;
};
