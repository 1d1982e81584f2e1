#ifndef KELVO_MODEL_H
#define KELVO_MODEL_H

#include "core/entities/Ligand.h"
#include "core/entities/Polymer.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class AtomContent;
class AtomGroup;
class Diffraction;
class Entity;
class File;
class Metadata;
class Progressor;

/** One experimental structure: a coordinate file, its chains' entities and
 *  the polymers and ligands found in it, owned by value. The atoms exist
 *  only between the first load and the last unload; every user brackets
 *  its work with load() and unload().
 *
 *  load, unload, reload and loadCount may be called from any thread; they
 *  take _mutex, and the file is read under it, so a second loader waits
 *  for the first. Once loaded, the atoms are shared by every holder and
 *  not guarded further. Everything else (chains, instances, export) is for
 *  the thread that owns the model's description. */
class Model : public HasResponder<Responder<Model>>, public Responder<AtomGroup>,
              public HasMetadata
{
public:
	// The model's own observers answer these names; its metadata
	// observers are reached through HasMetadata explicitly.
	using HasResponder<Responder<Model>>::setResponder;
	using HasResponder<Responder<Model>>::removeResponder;
	using HasResponder<Responder<Model>>::triggerResponse;
	using HasResponder<Responder<Model>>::sendResponse;

	enum LoadOptions
	{
		Full = 0,
		NoRestraints = 1,
		BondLengthsOnly = 2,
	};

	Model() = default;
	/** Copies the description only; the model copied must not be loaded. */
	Model(const Model &other);
	/** Replaces the description, keeps this model's load state. */
	Model &operator=(const Model &other);
	~Model() override;

	static Model autoModel(std::string filename);

	/** The program's model of that lower-cased name, or null. Names
	 *  resolve through the lookup the model manager installs. */
	static Model *byName(const std::string &name);
	static void setLookup(std::function<Model *(const std::string &)> lookup);
	static bool hasLookup();

	const std::string &name() const { return _name; }
	void setName(const std::string &name) { _name = name; }
	const std::string &filename() const { return _filename; }
	/** Also names the model after the file when it has no name yet. */
	void setFilename(std::string filename);
	const std::string &dataFile() const { return _datafile; }
	void setDataFile(const std::string &file) { _datafile = file; }
	std::string id() const override { return _name; }
	bool displayable() const override { return false; }
	/** A copy of the row of the model's name, else of its file name, in
	 *  the table given or, for null, the master table; else empty. */
	KeyValues metadata(Metadata *source) const override;

	/** One tick of the progressor that counts models (the model manager
	 *  installs itself with setTicker); nothing without one. */
	void clickTicker();
	static void setTicker(Progressor *ticker);

	std::string entityForChain(std::string chain) const;
	bool hasEntity(std::string entity) const;
	void setEntityForChain(std::string chain, std::string entity);
	void swapChainToEntity(std::string chain, std::string entity);
	const std::map<std::string, std::string> &chainToEntity() const
	{ return _chain2Entity; }

	/** Takes a copy and links it (and its chains) to this model. */
	Polymer *addPolymer(const Polymer &polymer);
	/** As above, taking the polymer's sequence rather than a copy. */
	Polymer *addPolymer(Polymer &&polymer);
	Ligand *addLigand(const Ligand &ligand);
	std::list<Polymer> &polymers() { return _polymers; }
	std::list<Ligand> &ligands() { return _ligands; }
	Polymer *polymerForChain(const std::string &chain);
	std::vector<Instance *> instances();
	Instance *instanceWithId(std::string id);
	size_t instanceCountForEntity(std::string entity) const;
	std::set<Entity *> entities();
	std::set<Polymer *> polymersForEntity(Entity *entity);

	/** The first load reads the file; a failed read leaves the model
	 *  unloaded and throws. */
	void load(LoadOptions option = Full);
	/** True when this was the last load and the atoms were freed. */
	bool unload();
	/** Re-reads the file for a caller that is the only holder, or loads it
	 *  for one that holds nothing (who then owns that load). While other
	 *  holders use the atoms it changes nothing and answers false. */
	bool reload();
	int loadCount() const;
	bool hasAtoms() const;
	/** The loaded atoms; valid while the caller holds a load. */
	AtomContent *currentAtoms() const;
	File *file() const { return _file; }
	/** Builds or refreshes the instance's subset of the loaded atoms. */
	void refreshSubset(Instance *instance);

	void insertTorsions();
	void write(std::string path);

	void extractTorsions();
	/** Recalculates and refines every instance's atoms; with sameThread
	 *  the torsions are extracted before it returns. Otherwise the work
	 *  runs in the background under a load of its own, and extraction and
	 *  the response follow when every instance has finished; wait for it
	 *  with waitForRefinement(). Never keeps a load after it is done. */
	void refine(bool sameThread, bool second);
	/** Runs every piece of a list, perhaps on several threads at once,
	 *  and returns once all have finished. */
	typedef std::function<void(const std::vector<std::function<void()>> &)> Spread;
	/** As refine(true, second), the instances' refinements handed to
	 *  `spread` once each is recalculated: they touch only their own
	 *  atoms, so they may run side by side and still refine alike. */
	void refine(bool second, const Spread &spread);
	void waitForRefinement();
	/** Extracts the torsions of the atoms as they stand and responds; the
	 *  earlier edition first writes the stored angles into the atoms. */
	void extractExisting();
	void finishedRefinement() { extractExisting(); }
	void respond() override;

	void throwOutInstance(Instance *instance);
	void throwOutEntity(Entity *entity);

	/** Links the polymers to this model and its chains; chains assigned
	 *  since the polymers were made get theirs (the file is read for it),
	 *  and the entities claim them. */
	void housekeeping();

	/** True when an instance holds refined torsions. */
	bool refined();
	/** Writes the model as [prefix_]name[_suffix].pdb (.cif for an mmCIF
	 *  model) in the working folder, every piece reduced to a safe file
	 *  name, and returns the name. A refined model is recalculated from
	 *  its torsions first; one not yet refined is written at its deposited
	 *  positions. Atoms that are not rebuilt never move. Throws with the
	 *  reason when nothing could be written. */
	std::string export_refined(std::string prefix = "",
	                           std::string suffix = "");

	/** The parsed diffraction-data file (the data file for an empty
	 *  name), or null when it is missing, unreadable or holds no
	 *  reflections. The caller owns it. */
	std::unique_ptr<File> reflectionFile(std::string filename = "");
	/** The reflections of reflectionFile() on a new grid the caller owns,
	 *  or null. Built by the maps library, which defines it. */
	Diffraction *getDiffraction(std::string filename = "");

private:
	Polymer *linkPolymer(Polymer *p);
	// What a refinement ends with: extraction and the response.
	void finishRefinement();
	/** Reads the file into new objects, touching nothing of the model. */
	void linkInstances();
	void makeMissingPolymers();
	void readFile(LoadOptions option, std::unique_ptr<File> &file,
	              std::unique_ptr<AtomContent> &atoms);
	/** Takes over freshly read atoms: stored angles, then every subset. */
	void install(LoadOptions option, std::unique_ptr<File> &file,
	             std::unique_ptr<AtomContent> &atoms);
	void freeAtoms();
	void copyDescription(const Model &other);

	std::string _name;
	std::string _filename;
	std::string _datafile;
	std::map<std::string, std::string> _chain2Entity;
	std::map<std::string, Polymer *> _chain2Polymer;
	std::list<Polymer> _polymers;
	std::list<Ligand> _ligands;

	mutable std::mutex _mutex;
	int _loadCount = 0;
	// Set while housekeeping makes polymers, which houses them again.
	bool _makingPolymers = false;
	File *_file = nullptr;
	AtomContent *_currentAtoms = nullptr;

	std::thread _refinement;
};

/** A name reduced to letters, digits, "-" and "_" (anything else becomes
 *  "_"), so it names a file in the folder it is written to and no other. */
std::string safe_file_name(const std::string &name);

#endif
