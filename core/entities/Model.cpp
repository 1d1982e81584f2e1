/*
 * Holds one model's chains, polymers and ligands, and reads its file on demand to give them atoms.
 * load() and unload() count holders: the first load reads and installs the atoms, the last unload
 * frees them, and _mutex guards the count. Refinement takes a load of its own, moves the atom
 * groups, then extracts torsions and notifies responders, either on the calling thread or on
 * _refinement. The chain map points at the stored polymers, so it has to be relinked when they are
 * copied or removed.
 */
#include "core/entities/Model.h"

#include "core/atoms/AtomContent.h"
#include "core/data/Metadata.h"
#include "core/entities/Entity.h"
#include "core/engine/AlignmentTool.h"
#include "core/entities/Instance.h"
#include "core/entities/Progressor.h"
#include "core/entities/automodel.h"
#include "core/files/File.h"
#include "core/files/PdbFile.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <atomic>
#include <iostream>
#include <stdexcept>

namespace
{
std::mutex lookup_mutex;
std::function<Model *(const std::string &)> lookup;
std::atomic<Progressor *> ticker{nullptr};
}

Model *Model::byName(const std::string &name)
{
	// The function is copied and then called outside the lock, so a lookup that itself calls
	// setLookup() or hasLookup() does not deadlock.
	std::function<Model *(const std::string &)> copy;
	{
		std::lock_guard<std::mutex> lock(lookup_mutex);
		copy = lookup;
	}
	return copy ? copy(name) : nullptr;
}

void Model::setLookup(std::function<Model *(const std::string &)> f)
{
	std::lock_guard<std::mutex> lock(lookup_mutex);
	lookup = std::move(f);
}

bool Model::hasLookup()
{
	std::lock_guard<std::mutex> lock(lookup_mutex);
	return (bool)lookup;
}

Model::Model(const Model &other)
: HasResponder<Responder<Model>>(other), Responder<AtomGroup>(),
  HasMetadata(other)
{
	// Only the description is copied. Loaded atoms, the open file, the load count and a running
	// refinement stay with the other model.
	copyDescription(other);
}

Model &Model::operator=(const Model &other)
{
	if (this != &other)
	{
		HasResponder<Responder<Model>>::operator=(other);
		HasMetadata::operator=(other);
		std::lock_guard<std::mutex> lock(_mutex);
		copyDescription(other);
	}
	return *this;
}

void Model::copyDescription(const Model &other)
{
	_name = other._name;
	_filename = other._filename;
	_datafile = other._datafile;
	_chain2Entity = other._chain2Entity;
	_polymers = other._polymers;
	_ligands = other._ligands;
	// The copied chain map and instances are new objects, so the polymer pointers and each
	// instance's model must be set again to refer to this model.
	linkInstances();
}

Model::~Model()
{
	// Joined before the lock is taken: the worker needs _mutex for its own load() and unload(), so
	// waiting for it with the lock held would deadlock.
	waitForRefinement();
	std::lock_guard<std::mutex> lock(_mutex);
	freeAtoms();
	_loadCount = 0;
}

Model Model::autoModel(std::string filename)
{
	Model m;
	m.setFilename(filename);
	return m;
}

void Model::setFilename(std::string filename)
{
	_filename = filename;
	// A name already set is kept; only an unnamed model takes one from its file.
	if (_name.empty())
	{
		_name = getBaseFilename(filename);
	}
	// Lists computed from the old file no longer hold.
	for (Instance *i : instances())
	{
		i->touch();
	}
}

KeyValues Model::metadata(Metadata *source) const
{
	// The earlier edition reads the master table whatever it is given.
	Metadata *table = source && !earlier_edition() ? source : Metadata::master();
	// With no table at all the answer is an empty row.
	return table ? table->rowForModel(_name, _filename) : KeyValues();
}

void Model::setTicker(Progressor *p)
{
	ticker = p;
}

void Model::clickTicker()
{
	// The pointer is read once into a local, so a setTicker(nullptr) between the test and the call
	// cannot turn it null.
	if (Progressor *p = ticker)
	{
		p->clickTicker();
	}
}

std::unique_ptr<File> Model::reflectionFile(std::string filename)
{
	// An empty argument falls back to the model's own data file; if that is empty too, the answer
	// is null.
	if (filename.empty())
	{
		filename = _datafile;
	}
	if (filename.empty())
	{
		return nullptr;
	}
	std::unique_ptr<File> file(File::openUnknown(filename));
	if (!file)
	{
		return nullptr;
	}
	// The flag is tested before parse(), so a file without reflections is turned down without
	// being read in full.
	if (!(file->cursoryLook() & File::Reflections))
	{
		return nullptr;
	}
	try
	{
		file->parse();
	}
	catch (const std::exception &err)
	{
		Line() << "Model " << _name << " cannot read diffraction data "
		       << filename << ": " << err.what();
		return nullptr;
	}
	return file;
}

/* chains and instances */

std::string Model::entityForChain(std::string chain) const
{
	auto it = _chain2Entity.find(chain);
	// An unknown chain gives an empty string, not an error.
	return it == _chain2Entity.end() ? "" : it->second;
}

bool Model::hasEntity(std::string entity) const
{
	for (const auto &entry : _chain2Entity)
	{
		if (entry.second == entity)
		{
			return true;
		}
	}
	return false;
}

void Model::setEntityForChain(std::string chain, std::string entity)
{
	auto it = _chain2Entity.find(chain);
	// Only a chain that already has a different entity takes the logged switch; a new chain or an
	// unchanged entity is stored directly.
	if (it != _chain2Entity.end() && it->second != entity)
	{
		swapChainToEntity(chain, entity);
		return;
	}
	_chain2Entity[chain] = entity;
}

void Model::swapChainToEntity(std::string chain, std::string entity)
{
	Line() << "Switching entity for polymer.";
	if (Polymer *p = polymerForChain(chain))
	{
		Line() << "Found old polymer of entity " << p->entityId();
		Line() << "Purging old polymer from environment";
	}
	Line() << "Assigning new entity, " << entity;
	_chain2Entity[chain] = entity;
}

Polymer *Model::addPolymer(const Polymer &polymer)
{
	_polymers.push_back(polymer);
	// Links the stored copy and not the argument, because the chain map keeps its address.
	return linkPolymer(&_polymers.back());
}

Polymer *Model::addPolymer(Polymer &&polymer)
{
	_polymers.push_back(std::move(polymer));
	return linkPolymer(&_polymers.back());
}

Polymer *Model::linkPolymer(Polymer *p)
{
	p->setModel(this);
	for (const std::string &c : p->chainIds())
	{
		// A chain that is already in the map passes to the polymer linked last.
		_chain2Polymer[c] = p;
	}
	return p;
}

Ligand *Model::addLigand(const Ligand &ligand)
{
	_ligands.push_back(ligand);
	Ligand *l = &_ligands.back();
	l->setModel(this);
	return l;
}

Polymer *Model::polymerForChain(const std::string &chain)
{
	auto it = _chain2Polymer.find(chain);
	return it == _chain2Polymer.end() ? nullptr : it->second;
}

std::vector<Instance *> Model::instances()
{
	std::vector<Instance *> list;
	for (Polymer &p : _polymers)
	{
		list.push_back(&p);
	}
	for (Ligand &l : _ligands)
	{
		list.push_back(&l);
	}
	return list;
}

Instance *Model::instanceWithId(std::string id)
{
	for (Instance *i : instances())
	{
		if (i->id() == id)
		{
			return i;
		}
	}
	return nullptr;
}

size_t Model::instanceCountForEntity(std::string entity) const
{
	size_t n = 0;
	for (const Polymer &p : _polymers)
	{
		n += (p.entityId() == entity);
	}
	for (const Ligand &l : _ligands)
	{
		n += (l.entityId() == entity);
	}
	return n;
}

std::set<Entity *> Model::entities()
{
	std::set<Entity *> set;
	for (Instance *i : instances())
	{
		// Instances without an entity are left out, and an entity shared by several instances
		// appears once.
		if (Entity *e = i->entity())
		{
			set.insert(e);
		}
	}
	return set;
}

std::set<Polymer *> Model::polymersForEntity(Entity *entity)
{
	std::set<Polymer *> set;
	for (Polymer &p : _polymers)
	{
		if (entity && p.entityId() == entity->name())
		{
			set.insert(&p);
		}
	}
	return set;
}

void Model::housekeeping()
{
	// Linking comes first because makeMissingPolymers() finds the gaps by looking in
	// _chain2Polymer.
	linkInstances();
	makeMissingPolymers();
}

void Model::makeMissingPolymers()
{
	bool missing = false;
	for (const auto &entry : _chain2Entity)
	{
		missing = missing || _chain2Polymer.count(entry.first) == 0;
	}
	// A file that has gone cannot give them; its chains wait.
	if (!missing || _makingPolymers || !file_exists(_filename))
	{
		return;
	}
	// Should create_polymers() lead back to housekeeping(), the inner call sees this flag and
	// returns instead of starting again.
	_makingPolymers = true;
	try
	{
		create_polymers(*this);
	}
	catch (const std::runtime_error &err)
	{
		Line() << "Model " << _name << ": polymers not made: " << err.what();
	}
	_makingPolymers = false;
	// Runs even when create_polymers() failed with a runtime error, with whatever instances the
	// model then has.
	for (Entity *e : entities())
	{
		e->checkModel(*this);
	}
}

void Model::linkInstances()
{
	// Cleared first, so that no chain keeps pointing at a polymer that is no longer in the list.
	_chain2Polymer.clear();
	for (Polymer &p : _polymers)
	{
		p.housekeeping();
		p.setModel(this);
		for (const std::string &c : p.chainIds())
		{
			_chain2Polymer[c] = &p;
		}
	}
	for (Ligand &l : _ligands)
	{
		l.housekeeping();
		l.setModel(this);
	}
}

/* loading */

void Model::readFile(LoadOptions option, std::unique_ptr<File> &file,
                     std::unique_ptr<AtomContent> &atoms)
{
	// Works on the caller's pointers alone, so a throw from here leaves the model's own file and
	// atoms as they were.
	file.reset(File::openUnknown(_filename));
	if (!file)
	{
		throw std::runtime_error("Model " + _name + " cannot read its file "
		                         + _filename + ": no reader for its kind");
	}
	// Two of the options set the knot before parsing; with any other option the file keeps the
	// value it was opened with.
	if (option == NoRestraints)
	{
		file->setKnot(0);
	}
	else if (option == BondLengthsOnly)
	{
		file->setKnot(1);
	}
	file->parse();
	// A file that parses but holds no atoms counts as a failed read, so load() does not succeed
	// with nothing to show.
	if (file->atomCount() == 0)
	{
		throw std::runtime_error("Model " + _name + " found no atoms in "
		                         "its file " + _filename);
	}
	atoms.reset(file->atoms());
}

void Model::install(LoadOptions option, std::unique_ptr<File> &file,
                    std::unique_ptr<AtomContent> &atoms)
{
	// Ownership passes from the unique pointers to the model here, and freeAtoms() later deletes
	// both objects.
	_file = file.release();
	_currentAtoms = atoms.release();
	_currentAtoms->setResponder(this);

	std::vector<Instance *> all = instances();
	// Stored torsion angles go in only on a full load, and for every instance before the first
	// subset is built from the same content.
	if (option == Full)
	{
		for (Instance *i : all)
		{
			i->insertTorsionAngles(_currentAtoms);
		}
	}
	for (Instance *i : all)
	{
		i->buildSubset(_currentAtoms);
	}
}

void Model::freeAtoms()
{
	// Instances let go of their atoms while the content still exists; deleting it first would
	// leave them with dangling pointers.
	for (Instance *i : instances())
	{
		i->wipeAtoms();
	}
	// The atoms belong to the content, which the file made.
	delete _currentAtoms;
	_currentAtoms = nullptr;
	delete _file;
	_file = nullptr;
}

void Model::load(LoadOptions option)
{
	std::lock_guard<std::mutex> lock(_mutex);
	// Load, load, unload takes the count 1, 2, 1 and keeps the atoms. A later load shares what the
	// first one read, so its option has no effect.
	if (_loadCount > 0)
	{
		_loadCount++;
		return;
	}

	// Counted only once the atoms are there, so a failed read leaves the
	// model unloaded.
	std::unique_ptr<File> file;
	// Declared after the file, so on a throw the atoms are destroyed before it, the same order as
	// in freeAtoms().
	std::unique_ptr<AtomContent> atoms;
	readFile(option, file, atoms);
	install(option, file, atoms);
	_loadCount = 1;
}

bool Model::unload()
{
	std::lock_guard<std::mutex> lock(_mutex);
	// An unload without a load is ignored, so the count stays at zero or above. True is returned
	// only by the call that frees the atoms.
	if (_loadCount == 0)
	{
		return false;
	}
	_loadCount--;
	if (_loadCount > 0)
	{
		return false;
	}
	freeAtoms();
	return true;
}

bool Model::reload()
{
	std::lock_guard<std::mutex> lock(_mutex);
	if (_loadCount > 1)
	{
		// Other holders are reading these atoms; freeing them would pull
		// the ground from under them.
		Line() << "Warning: model " << _name << " is used by "
		       << _loadCount << " holders; not read again";
		return false;
	}

	// Read first, so a failed read keeps the atoms we have.
	std::unique_ptr<File> file;
	std::unique_ptr<AtomContent> atoms;
	readFile(Full, file, atoms);
	freeAtoms();
	install(Full, file, atoms);
	// A count of 0 or 1 both end as 1, so reloading a model that was not loaded takes a load that
	// must be given back with unload().
	_loadCount = 1;
	for (Instance *i : instances())
	{
		i->touch();
	}
	return true;
}

int Model::loadCount() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _loadCount;
}

bool Model::hasAtoms() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	return _currentAtoms != nullptr;
}

AtomContent *Model::currentAtoms() const
{
	std::lock_guard<std::mutex> lock(_mutex);
	// The lock covers reading the pointer, not using it: callers need a load of their own for as
	// long as they work on the atoms.
	return _currentAtoms;
}

void Model::refreshSubset(Instance *instance)
{
	std::lock_guard<std::mutex> lock(_mutex);
	if (_currentAtoms != nullptr)
	{
		instance->buildSubset(_currentAtoms);
	}
}

void Model::insertTorsions()
{
	AtomContent *atoms = currentAtoms();
	if (atoms == nullptr)
	{
		return;
	}
	for (Instance *i : instances())
	{
		i->insertTorsionAngles(atoms);
	}
}

void Model::write(std::string path)
{
	// With no file loaded this returns without writing and without an error.
	if (_file != nullptr)
	{
		_file->write(path);
	}
}

/* refinement */

namespace
{
	// One load of a model, given back however the work ends unless it is
	// handed on with release().
	class HeldLoad
	{
	public:
		HeldLoad(Model &model) : _model(model)
		{
			// If load() throws, the object was never built and its destructor does not run, so no
			// load is given back that was not taken.
			_model.load(Model::Full);
		}
		~HeldLoad()
		{
			if (_held)
			{
				_model.unload();
			}
		}
		void release()
		{
			_held = false;
		}
	private:
		Model &_model;
		bool _held = true;
	};
}

void Model::extractTorsions()
{
	Line() << "Extracting torsions from model " << _name;
	// load() locks _mutex, which is not recursive, so this method must be called without the lock.
	// If the atoms are already loaded it only raises the count.
	HeldLoad held(*this);
	AtomContent *atoms = currentAtoms();
	for (Instance *i : instances())
	{
		i->extractTorsionAngles(atoms, false);
		i->extractTransformedAnchors(atoms);
		i->updateRmsdMetadata();
	}
}

void Model::refine(bool sameThread, bool second)
{
	// One refinement of a model at a time: the groups are reused.
	waitForRefinement();

	// This load is ours and is released when the work is done (or fails),
	// whoever else holds the model.
	HeldLoad held(*this);
	std::vector<AtomGroup *> groups;
	for (Instance *i : instances())
	{
		// Asked for after the load, which builds these subsets; an instance with no atoms in the
		// file is skipped.
		AtomGroup *group = i->currentAtoms();
		if (group == nullptr || group->size() == 0)
		{
			continue;
		}
		group->recalculate();
		group->refinePositions(sameThread, second);
		groups.push_back(group);
	}

	if (sameThread)
	{
		// Runs while the load is still held, so the extraction reads the refined positions and not
		// a fresh copy from the file.
		finishRefinement();
		return;
	}

	// The group pointers are copied into the thread and stay valid through the load it takes over.
	// If the thread cannot be started, the exception leaves held in charge and the load is still
	// given back.
	_refinement = std::thread([this, groups]()
	{
		// An exception that leaves a thread's function ends the whole program, so failures are
		// logged here, and unload() below runs on success and failure alike.
		try
		{
			for (AtomGroup *group : groups)
			{
				group->cleanupRefinement();
			}
			finishRefinement();
		}
		catch (const std::exception &err)
		{
			Line() << "Refinement of model " << _name << " failed: "
			       << err.what();
		}
		catch (...)
		{
			Line() << "Refinement of model " << _name << " failed";
		}
		unload();
	});
	// The thread gives the load back.
	held.release();
}

void Model::refine(bool second, const Spread &spread)
{
	waitForRefinement();
	HeldLoad held(*this);
	std::vector<std::function<void()>> pieces;
	for (Instance *i : instances())
	{
		AtomGroup *group = i->currentAtoms();
		if (group == nullptr || group->size() == 0)
		{
			continue;
		}
		group->recalculate();
		// The group is captured by value because the loop variable is gone when the piece runs.
		// Passing true asks for the work to stay on the thread that runs the piece.
		pieces.push_back([group, second]() { group->refinePositions(true, second); });
	}
	// The spread function must return only when all pieces are done: the next line reads the
	// refined positions, and the load ends with this method.
	spread(pieces);
	finishRefinement();
}

void Model::waitForRefinement()
{
	// False before the first refinement and after a join, so repeated calls return at once. The
	// refinement thread itself must not come here, since a thread cannot join itself.
	if (_refinement.joinable())
	{
		_refinement.join();
	}
}

void Model::finishRefinement()
{
	// The earlier edition's refinement ends with its extractExisting.
	if (earlier_edition())
	{
		extractExisting();
		return;
	}
	// Torsions are extracted before the response, so responders that read them see the refined
	// values.
	extractTorsions();
	triggerResponse();
}

void Model::extractExisting()
{
	// The earlier edition writes the stored angles into the atoms first,
	// so a torsion the atoms left unmeasured keeps its stored value.
	if (earlier_edition())
	{
		// Keeps the atoms in place between the two steps. Without it insertTorsions() could find
		// none, or extractTorsions() could read the file afresh and lose the inserted angles.
		HeldLoad held(*this);
		insertTorsions();
		extractTorsions();
		triggerResponse();
		return;
	}
	extractTorsions();
	triggerResponse();
}

void Model::respond()
{
	// Answers the atom content that install() subscribed to, and does not notify the model's own
	// responders.
	extractTorsions();
}

/* removal */

void Model::throwOutInstance(Instance *instance)
{
	// Matching is by id, so the argument may be a copy. Polymers are searched before ligands, and
	// only the first match is removed.
	std::string id = instance->id();
	for (auto it = _polymers.begin(); it != _polymers.end(); it++)
	{
		if (it->id() != id)
		{
			continue;
		}
		// Its chains keep their entity and lose only the polymer.
		for (auto c = _chain2Polymer.begin(); c != _chain2Polymer.end();)
		{
			// Done while the polymer still exists, because its address is what is compared;
			// erase() returns the next entry, so the walk can go on.
			c = (c->second == &*it) ? _chain2Polymer.erase(c) : std::next(c);
		}
		_polymers.erase(it);
		return;
	}
	for (auto it = _ligands.begin(); it != _ligands.end(); it++)
	{
		if (it->id() == id)
		{
			_ligands.erase(it);
			return;
		}
	}
}

void Model::throwOutEntity(Entity *entity)
{
	const std::string &name = entity->name();
	// Unlike throwOutInstance(), this also drops the chains' entity, so makeMissingPolymers() no
	// longer counts them as missing.
	for (auto it = _chain2Entity.begin(); it != _chain2Entity.end();)
	{
		if (it->second != name)
		{
			it++;
			continue;
		}
		Line() << "Removing " << it->first << " as instance of "
		       << "entity " << name << " from " << _name;
		it = _chain2Entity.erase(it);
	}

	for (auto it = _polymers.begin(); it != _polymers.end();)
	{
		Line() << "Checking " << it->entityId() << " name " << it->id();
		if (it->entityId() != name)
		{
			it++;
			continue;
		}
		for (const std::string &c : it->chainIds())
		{
			Line() << "Found polymer " << c << " to remove from "
			       << _name;
			_chain2Polymer.erase(c);
		}
		_polymers.erase(it);
		// The erased iterator cannot be used again, so the walk restarts at the front and tests
		// the remaining polymers once more.
		it = _polymers.begin();
	}
}

/* export */

std::string safe_file_name(const std::string &name)
{
	std::string safe;
	for (char c : name)
	{
		// Works byte by byte: "1abc.A" becomes "1abc_A", and a two-byte UTF-8 letter becomes two
		// underscores. Different names can therefore give the same result.
		bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
		          (c >= '0' && c <= '9') || c == '-' || c == '_';
		safe += ok ? c : '_';
	}
	return safe;
}

bool Model::refined()
{
	for (Instance *i : instances())
	{
		if (i->isRefined())
		{
			return true;
		}
	}
	return false;
}

std::string Model::export_refined(std::string prefix, std::string suffix)
{
	// Prefix "run", id "m1" and suffix "2" for an mmCIF model give "run_m1_2.cif"; with an empty
	// id the middle part is "model".
	std::string name;
	if (!prefix.empty())
	{
		name += safe_file_name(prefix) + "_";
	}
	std::string own = safe_file_name(id());
	name += own.empty() ? "model" : own;
	if (!suffix.empty())
	{
		name += "_" + safe_file_name(suffix);
	}
	// An mmCIF model is written as mmCIF, which holds what PDB cannot.
	name += (File::flavour(_filename) == File::CIF) ? ".cif" : ".pdb";

	// Noted before load(), so that loading cannot influence the choice between deposited and
	// rebuilt positions.
	const bool rebuild = refined();
	load(Full);
	try
	{
		AtomContent *atoms = currentAtoms();
		if (atoms == nullptr || _file == nullptr)
		{
			throw std::runtime_error("model " + _name + " has no atoms to write");
		}
		// Positions rebuilt from torsions that were never refined are ideal
		// geometry, not the deposit: a model not yet refined is written as
		// it was deposited.
		if (!rebuild)
		{
			AlignmentTool::keepInitialPositions(*atoms);
		}
		else if (!atoms->recalculate())
		{
			// Thrown before write(), so no file is written from positions that failed to rebuild.
			throw std::runtime_error("the positions of model " + _name +
			                         " could not be rebuilt from its torsions");
		}
		_file->write(name);
		unload();
		return name;
	}
	catch (...)
	{
		// Gives back the load before passing the error on, so a failed export leaves no extra
		// holder behind.
		unload();
		throw;
	}
}
