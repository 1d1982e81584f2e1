// Projects of real conformations for routes: each model of a deposit (or
// each chain) written as a file of its own, modelled into one entity and
// refined to its deposited positions, and a view that records what a route
// tells it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../core/files/environment_fixtures.h"
#include "core/entities/Polymer.h"
#include "motion/Route.h"

// The header records and the ATOM records of one model (1-based) of a
// multi-model deposit, or of a single-model deposit whose chains are
// listed, written as a file of its own in the working folder.
inline void write_model_file(const std::string &deposit, const std::string &out,
                             int model, const std::string &chains = "",
                             int lastResidue = 99999)
{
	std::istringstream in(read_text(deposit_file(deposit)));
	std::ofstream file(out);
	std::string line;
	int current = 0;
	bool multi = read_text(deposit_file(deposit)).find("\nMODEL ") != std::string::npos;
	while (std::getline(in, line))
	{
		if (line.rfind("MODEL", 0) == 0)
		{
			current = std::stoi(line.substr(5));
			continue;
		}
		const bool atom = line.rfind("ATOM", 0) == 0;
		if (!atom)
		{
			if (line.rfind("SEQRES", 0) == 0 || line.rfind("CRYST1", 0) == 0)
			{
				file << line << "\n";
			}
			continue;
		}
		if (multi && current != model)
		{
			continue;
		}
		if (!chains.empty() && chains.find(line[21]) == std::string::npos)
		{
			continue;
		}
		if (std::stoi(line.substr(22, 4)) > lastResidue)
		{
			continue;
		}
		file << line << "\n";
	}
	file << "END\n";
}

// Ubiquitin's NMR models 1 and 2, each a file of its own.
inline std::vector<std::string> ubiquitin_models()
{
	write_model_file("2k39_truncated.pdb", "model1.pdb", 1);
	write_model_file("2k39_truncated.pdb", "model2.pdb", 2);
	return {"model1.pdb", "model2.pdb"};
}

// One-letter codes of the residues of a chain in a coordinate file, one
// per residue number, in file order.
inline std::string atom_letters(const std::string &path, char chain)
{
	std::istringstream in(read_text(path));
	std::string line, letters;
	int last = -99999;
	while (std::getline(in, line))
	{
		if (line.rfind("ATOM", 0) != 0 || line.size() < 27 || line[21] != chain)
		{
			continue;
		}
		const int number = std::stoi(line.substr(22, 4));
		if (number != last)
		{
			letters += tabulated_letter(line.substr(17, 3));
			last = number;
		}
	}
	return letters;
}

// What a route sent its view, in order; "done" is waited for.
struct RouteView : Responder<Route>
{
	~RouteView() override { detachFromSenders(); }

	void sendObject(std::string tag, void *object) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		tags.push_back(tag);
		if (tag == "error")
		{
			std::unique_ptr<std::string> owned(static_cast<std::string *>(object));
			errors.push_back(*owned);
		}
		if (tag == "score")
		{
			lastScore = *static_cast<float *>(object);
		}
		cv.notify_all();
	}

	bool waitFor(const std::string &tag, std::chrono::seconds limit)
	{
		std::unique_lock<std::mutex> lock(mutex);
		return cv.wait_for(lock, limit, [&]() { return count(tag) > 0; });
	}

	int count(const std::string &tag) const
	{
		int n = 0;
		for (const std::string &t : tags)
		{
			n += (t == tag) ? 1 : 0;
		}
		return n;
	}

	std::mutex mutex;
	std::condition_variable cv;
	std::vector<std::string> tags;
	std::vector<std::string> errors;
	float lastScore = NAN;
};

// One entity, its conformations modelled
// from files of their own and refined; the instances in file order.
struct RouteProject : Project
{
	// `write` writes the conformations' files in the project's folder and
	// names them.
	// The entity's sequence is that of the first file's chain.
	RouteProject(const std::string &name, char chain,
	             const std::function<std::vector<std::string>()> &write)
	: Project(name)
	{
		const std::vector<std::string> files = write();
		entity(name, atom_letters(files.at(0), chain));
		for (const std::string &f : files)
		{
			EXPECT_TRUE(Project::files().acceptFile(f));
		}
		Captured quiet;
		Environment::autoModel();
		for (const std::string &f : files)
		{
			Model *m = Project::models().model(f.substr(0, f.find('.')));
			EXPECT_NE(m, nullptr) << f;
			if (m == nullptr || m->polymers().empty())
			{
				continue;
			}
			Captured out;
			m->load(Model::Full);
			m->refine(true, false);
			m->unload();
			refinement += out.str();
			instances.push_back(&m->polymers().front());
		}
	}

	std::vector<Instance *> instances;
	std::string refinement;
};
