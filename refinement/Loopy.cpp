/*
 * Rebuilds the missing residues of one polymer by trial and rejection. The constructor loads the
 * polymer and lists its gaps; processLoop then joins copies of the atoms to new residues, sets up
 * engine and maps, and asks for batches of ten rough conformers. Each batch is compared with the
 * observed map, then narrowed by self-clash and by crystal contact, and the results join running
 * lists. Those lists hold bare pointers into _owned, so conformers outlive the batch that made
 * them. When worker engines exist, several threads search one batch and share its result list
 * under a mutex.
 */
#include "refinement/Loopy.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/HyperValue.h"
#include "core/entities/Entity.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/TorsionBasis.h"
#include "core/files/PdbFile.h"
#include "core/utils/Line.h"
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "refinement/FilterConformer.h"
#include "refinement/RoughLoop.h"

#include <gemmi/model.hpp>

#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <stdexcept>

Loopy::Loopy(Polymer *polymer) : _polymer(polymer), _working(nullptr)
{
	threads = 1;
	if (_polymer == nullptr)
	{
		throw std::runtime_error("No polymer given to complete");
	}
	_polymer->load();
	_loaded = true;
	try
	{
		findLoops();
	}
	catch (...)
	{
		// A destructor does not run for an object whose constructor threw, so the load taken above
		// is given back here.
		_polymer->unload();
		throw;
	}

	KeyValues row = _polymer->metadata(nullptr);
	auto it = row.find("rmsd");
	if (it != row.end() && it->second.isNumber && it->second.text.size())
	{
		_rmsdLimit = it->second.number;
	}
	Line() << "Using RMSD limit: " << _rmsdLimit;
}

Loopy::~Loopy()
{
	// The workers stop before the atoms and maps they read go.
	_engines.clear();
	cleanup();
	freeAtoms();
	if (_loaded)
	{
		try
		{
			_polymer->unload();
		}
		catch (const std::exception &e)
		{
			Line() << "Warning: " << e.what();
		}
	}
}

// Order matters here: restraints are gathered while the group can still list them, and the atoms
// are deleted last, after the groups that refer to them.
void Loopy::freeAtoms()
{
	_prepared = nullptr;
	if (_atoms)
	{
		// The working group frees what it made; the fragment's own
		// restraints, listed here too, go with the fragment.
		std::set<Bondstraint *> mine;
		auto collect = [&](auto span)
		{
			for (auto *b : span)
			{
				if (b->owner() == _atoms.get())
				{
					mine.insert(b);
				}
			}
		};
		collect(_atoms->bondLengths());
		collect(_atoms->bondAngles());
		collect(_atoms->bondTorsions());
		collect(_atoms->chiralities());
		collect(_atoms->hyperValues());
		_atoms->setOwnsBondstraints(false);
		_atoms.reset();
		for (Bondstraint *b : mine)
		{
			delete b;
		}
	}
	_fragment.reset();
	for (Atom *a : _ownedAtoms)
	{
		delete a;
	}
	_ownedAtoms.clear();
}

// A gap is noted when the first position after it is reached. With blanks at positions 4, 5 and 6,
// run is 3 at i = 7 and getLoop receives 4 and 7. A run still open when the match line ends is
// dropped, as no residue follows it.
void Loopy::findLoops()
{
	Entity *entity = _polymer->entity();
	Sequence *master = entity ? entity->sequence() : nullptr;
	Sequence *own = _polymer->sequence();
	if (master == nullptr || own == nullptr)
	{
		return;
	}
	SequenceComparison comparison(master, own);
	const std::string &match = comparison.matchLine();
	int run = 0;
	for (int i = 0; i < (int)match.size(); i++)
	{
		// A position beyond the ends of the chain has no residue of the
		// instance at all: it is not a gap between two modelled residues.
		Residue *local = comparison.residue(2, i);
		const bool gap = (match[i] == ' ' && local != nullptr && local->code() == " ");
		if (gap)
		{
			run++;
			continue;
		}
		if (run > 0)
		{
			getLoop(&comparison, i - run, i);
		}
		run = 0;
	}
}

// Turns alignment positions, which are not residue numbers, into a Loop. For first = 40 and past =
// 44 after residue 37, the four letters become residues 38 to 41, and lastResidue() gives 37 + 44
// - 40 = 41.
void Loopy::getLoop(SequenceComparison *comparison, int first, int past)
{
	Loop loop;
	loop.start = first;
	loop.end = past;
	for (int i = first; i < past; i++)
	{
		loop.sequence += comparison->displayString(0, i);
	}
	Residue *before = comparison->residue(2, first - 1);
	loop.residueBefore = before ? before->id().num : 0;
	loop.polymer = _polymer;
	// _prepared and the working conformer point at elements of this vector, so it must not grow
	// once a loop has been processed.
	_loops.push_back(loop);

	Line() << "Rebuild residues " << first << " to " << past << " (reference)";
	Line() << "Rebuild residues " << loop.residueBefore << " to "
	       << loop.residueBefore + past - first << " (instance)";
	Line() << "Loop sequence to rebuild: " << loop.sequence;
}

void Loopy::operator()(int index)
{
	if (index < 0 || index >= (int)_loops.size())
	{
		throw std::runtime_error("Not a loop index for model completion");
	}
	processLoop(_loops[index]);
}

void Loopy::run(int index)
{
	try
	{
		(*this)(index);
	}
	catch (const std::exception &e)
	{
		std::string why = e.what();
		Line() << "Loop rebuilding stopped: " << why;
		sendResponse("error", &why);
	}
	sendResponse("done", nullptr);
}

// Stores a copy on the heap, so the returned pointer stays good while _owned grows and the search
// goes on altering its own conformer.
Conformer *Loopy::keep(const Conformer &c)
{
	_owned.emplace_back(new Conformer(c));
	return _owned.back().get();
}

void Loopy::processLoop(Loop &loop)
{
	_working = Conformer(&loop);
	_batches = 0;
	// Atoms already joined for this same loop are kept; the engine and maps are built anew on each
	// call.
	if (_prepared != &loop)
	{
		prepareLoop(loop);
	}
	prepareResources();
	sendResponse("prepared", _atoms.get());

	while (_nonContact.size() < wanted && !_stop)
	{
		if (_batches >= maxBatches)
		{
			Line() << "Stopping after " << _batches << " batches.";
			break;
		}
		_batches++;
		ListConformers batch = generateRoughs(10);
		// A stopped batch is left out of the lists, though its conformers stay in _owned.
		if (_stop)
		{
			break;
		}
		sumDensity(batch, this, _observedMap.get());
		_all.insert(_all.end(), batch.begin(), batch.end());

		FilterSelfClash clash(this);
		// Only conformers that pass the self-clash filter go on to the contact filter.
		ListConformers passed = filterConformers(batch, clash, 2.3f);
		_nonClash.insert(_nonClash.end(), passed.begin(), passed.end());

		FilterCrystalContact contact(this);
		ListConformers free = filterConformers(passed, contact, 0.2f);
		_nonContact.insert(_nonContact.end(), free.begin(), free.end());

		sendResponse("non_clash", &_nonClash);
		sendResponse("non_contact", &_nonContact);
		progressReport();
		if (batch.empty())
		{
			// The attempt cap was reached without one rough solution.
			Line() << "No rough solution in " << attemptsPerConformer * 10
			       << " attempts; stopping.";
			break;
		}
	}
}

// Asking for 10 conformers at 50 attempts each allows 500 tries in all, so a hard loop may yield
// fewer than asked, or none.
ListConformers Loopy::generateRoughs(int count)
{
	if (!_engines.empty())
	{
		return generateRoughsSideBySide(count);
	}
	RoughLoop rough(this, _working);
	ListConformers result;
	const int attempts = attemptsPerConformer * count;
	for (int tried = 0; count > 0 && (int)result.size() < count && tried < attempts
	                    && !_stop; tried++)
	{
		rough.calculateWeights();
		const float score = rough.roughLoop().second;
		Line line;
		line << score;
		if (score < _rmsdLimit)
		{
			Conformer *c = keep(_working);
			result.push_back(c);
			c->number = _nextNumber++;
			line << " (" << result.size() << ")";
			copyPositions("rough");
		}
	}

	writeOutPositions("rough");
	writeOutPositions("no_self_clash");
	writeOutPositions("no_contacts");
	Line() << "Reached " << result.size() << " rough solutions.";
	return result;
}

// Shares one batch among the worker engines. The weights are worked out once on the driver's
// engine and copied to each worker, whereas the one-engine search renews them before each attempt.
// The order of results depends on thread timing, even with equal seeds.
ListConformers Loopy::generateRoughsSideBySide(int count)
{
	RoughLoop(this, _working).calculateWeights();
	ListConformers result;
	std::mutex mutex;
	std::atomic<int> tried{0};
	// Raised once the batch is full: the searches still under way could
	// only be thrown away, so they stop instead of holding the batch up.
	std::atomic<bool> full{false};
	const int attempts = attemptsPerConformer * count;
	std::vector<unsigned> seeds;
	for (size_t w = 0; w < _engines.size(); w++)
	{
		seeds.push_back((unsigned)_random());
	}

	auto search = [&](size_t w)
	{
		StructureModification &engine = *_engines[w];
		Conformer mine(_working.loop());
		const std::vector<Parameter *> &params =
		engine.resources.sequences->torsionBasis()->parameters;
		for (size_t i = 0; i < params.size(); i++)
		{
			// The index must mean the same torsion as in _working; prepareResources has checked
			// that both parameter lists agree in content and order.
			mine.addParameter(params[i], (int)i);
		}
		mine.weights = _working.weights;
		std::mt19937 random(seeds[w]);
		RoughLoop rough(&engine.resources, mine, random);
		rough.setHalt(&full);
		// The count is shared, so the workers together start at most the allowed attempts.
		while (!_stop && tried++ < attempts)
		{
			{
				std::lock_guard<std::mutex> lock(mutex);
				if ((int)result.size() >= count)
				{
					break;
				}
			}
			const float score = rough.roughLoop().second;
			Line line;
			line << score;
			if (!(score < _rmsdLimit))
			{
				continue;
			}
			std::lock_guard<std::mutex> lock(mutex);
			// Checked again because another worker may have filled the batch during this search.
			// The lock also guards _owned and _nextNumber.
			if ((int)result.size() >= count)
			{
				continue;
			}
			Conformer *c = keep(mine);
			c->number = _nextNumber++;
			result.push_back(c);
			full = ((int)result.size() >= count);
			line << " (" << result.size() << ")";
			// The snapshot is this worker's last placement, not the atoms'.
			std::map<Atom *, glm::vec3> placed;
			for (const AtomWithPos &p : rough.placed())
			{
				placed[p.atom] = p.wp.ave;
			}
			for (Atom *a : _atoms->atomVector())
			{
				// An atom this worker did not place is recorded at its current derived position,
				// so that each atom gains a sample for each conformer and the sample indices stay
				// aligned.
				auto it = placed.find(a);
				a->addOtherPosition("rough", it != placed.end() ? it->second
				                                                : a->derivedPosition());
			}
		}
	};

	std::vector<std::thread> pool;
	for (size_t w = 0; w < _engines.size(); w++)
	{
		pool.emplace_back(search, w);
	}
	for (std::thread &t : pool)
	{
		t.join();
	}

	// The filters place each conformer on the driver's engine again.
	writeOutPositions("rough");
	writeOutPositions("no_self_clash");
	writeOutPositions("no_contacts");
	Line() << "Reached " << result.size() << " rough solutions.";
	return result;
}

void Loopy::copyPositions(const std::string &label)
{
	if (!_atoms)
	{
		return;
	}
	for (Atom *a : _atoms->atomVector())
	{
		a->addOtherPosition(label, a->derivedPosition());
	}
}

// Writes one model per stored sample, numbered from 1; the first atom's sample count decides how
// many. An atom with fewer samples keeps the position it had. Derived positions are overwritten
// and not put back, so anything that needs the current placement must run first, as copyPositions
// does in generateRoughs.
void Loopy::writeOutPositions(const std::string &label)
{
	if (!_atoms || _atoms->size() == 0)
	{
		return;
	}
	std::vector<glm::vec3> &first = (*_atoms)[0]->otherPositions()[label].pos.samples;
	const size_t n = first.size();
	gemmi::Structure structure;
	for (size_t i = 0; i < n; i++)
	{
		for (Atom *a : _atoms->atomVector())
		{
			std::vector<glm::vec3> &list = a->otherPositions()[label].pos.samples;
			if (i < list.size())
			{
				a->setDerivedPosition(list[i]);
			}
		}
		PdbFile::writeAtomsToStructure(_atoms.get(), structure, std::to_string(i + 1), false);
	}
	PdbFile::writeStructure(structure, label + ".pdb");
}

void Loopy::progressReport()
{
	Line() << "Total generated: " << _all.size();
	Line() << "Loops which do not clash internally: " << _nonClash.size();
	Line() << "Loops which do not clash with rest of crystal contents: "
	       << _nonContact.size();
}
