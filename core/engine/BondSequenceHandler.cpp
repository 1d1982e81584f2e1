/*
 * Builds one template sequence from the anchors, copies it for the worker threads and lends the
 * copies to task chains through the idle pool. A chain grabs a sequence, runs the passes asked
 * for, extracts what the caller wants and lets the sequence go, after which the result task may
 * run. Anchors and settings must be in place before setup, and prepareSequences must fill the idle
 * pool before a chain can grab anything. All sequences share one torsion basis and the handler's
 * coordinate manager.
 */
#include <stdexcept>

#include "core/engine/BondSequenceHandler.h"
#include "core/engine/CompareDistances.h"
#include "core/engine/CoordManager.h"
#include "core/engine/TorsionBasis.h"
#include "core/utils/edition.h"

typedef Task<BondSequence *, BondSequence *> SeqTask;

namespace
{
// The sequence this thread let go last, and whose it was. A worker that
// takes the same sequence again finds its blocks still in its own cache;
// another worker's sequence would have to come across from that core.
thread_local const BondSequenceHandler *t_lastHandler = nullptr;
thread_local const BondSequence *t_lastSequence = nullptr;
}

BondSequenceHandler::BondSequenceHandler(int n) : threads(n)
{
	// Every state's pool exists from the start, so that the map is only
	// read while chains run.
	for (SequenceState s : {SequenceInPreparation, SequenceIdle, SequenceBusy,
	                        SequenceCalculated})
	{
		pools[s];
	}
	pools[SequenceIdle].phore.name = "idle sequences";
	coordManager = new CoordManager();
}

// No chain may still be running, as its tasks hold this handler and its sequences.
BondSequenceHandler::~BondSequenceHandler()
{
	if (!_sequences.empty())
	{
		// The copies point to the same basis and do not free it themselves, so it is deleted once,
		// through the template.
		delete _sequences[0]->torsionBasis;
	}
	for (BondSequence *seq : _sequences)
	{
		delete seq;
	}
	delete coordManager;
}

void BondSequenceHandler::addAnchorExtension(AnchorExtension ext)
{
	extensions.push_back(ext);
}

void BondSequenceHandler::setup()
{
	prepareSequenceBlocks();
	// Prepared after every anchor has added its torsions; the copies see the outcome through the
	// shared pointer.
	_sequences[0]->torsionBasis->prepare();
}

// The template is finished before it is copied, so the copies need no graph work. It stays in use
// itself: 4 threads give 5 sequences.
void BondSequenceHandler::prepareSequenceBlocks()
{
	BondSequence *seq = new BondSequence(this);
	_sequences.push_back(seq);
	seq->sampleCount = sampleCount;
	seq->ignoreHydrogens = ignoreHydrogens;
	seq->skipSections = skipSections;
	seq->onlyPreferred = onlyPreferred;
	seq->atomFilter = atomFilter;

	for (AnchorExtension &ext : extensions)
	{
		seq->addToGraph(ext);
	}
	// Needed when there are no anchors, since setup uses the basis in any case.
	seq->makeTorsionBasis();
	seq->generateBlocks();
	seq->multiplyUpBySampleCount();
	// Taken after the samples are multiplied up, so the counts cover all samples, as extractForMap
	// does. The fetcher below likewise needs the full array, because calculateAtoms asks by index
	// into it.
	_elements = seq->elementList();
	coordManager->setAtomFetcherFromBlocks(seq->blocks);

	for (long i = 0; i < threads; i++)
	{
		_sequences.push_back(new BondSequence(*seq));
	}
}

// Puts every sequence in the idle pool, so none may be there already: one queued twice could go to
// two chains at once. The state is set back first, or prepareForIdle would throw.
void BondSequenceHandler::prepareSequences()
{
	for (BondSequence *seq : _sequences)
	{
		seq->setState(SequenceInPreparation);
		seq->prepareForIdle();
	}
}

// All sequences get the same limits, so it does not matter which one a chain grabs. Call it while
// no chain is running.
void BondSequenceHandler::imposeDepthLimits(int min, int max, bool limit)
{
	for (BondSequence *seq : _sequences)
	{
		seq->reflagDepth(min, max, limit);
	}
}

TorsionBasis *BondSequenceHandler::torsionBasis() const
{
	// Null before setup, whereas the getters below throw through at(0).
	return _sequences.empty() ? nullptr : _sequences[0]->torsionBasis;
}

const Grapher &BondSequenceHandler::grapher() const
{
	return _sequences.at(0)->grapher;
}

std::set<Parameter *> BondSequenceHandler::flaggedParameters()
{
	return _sequences.at(0)->flaggedParameters();
}

int BondSequenceHandler::activeTorsions()
{
	return _sequences.at(0)->activeTorsions();
}

void BondSequenceHandler::signalToHandler(BondSequence *seq, SequenceState s)
{
	pools[s].pushObject(seq);
}

// Does not wait for a sequence: null tells the grab task to report failure. Prefers the one this
// thread let go last, otherwise takes the front of the queue.
BondSequence *BondSequenceHandler::acquireSequenceOrNull()
{
	Handler::Pool<BondSequence *> &pool = pools[SequenceIdle];
	std::unique_lock<std::mutex> lock = brief_lock(pool.phore.mutex);
	if (pool.queue.empty())
	{
		return nullptr;
	}
	// The last sequence only compares by address: it is never read unless
	// it is found in the queue.
	auto it = pool.queue.begin();
	if (t_lastHandler == this)
	{
		for (auto jt = pool.queue.begin(); jt != pool.queue.end(); ++jt)
		{
			if (*jt == t_lastSequence)
			{
				it = jt;
				break;
			}
		}
	}
	BondSequence *seq = *it;
	pool.queue.erase(it);
	// Counted like a take, so the count keeps matching the queue.
	pool.phore.readyCount--;
	return seq;
}

// Builds the chain without starting it. The first task grabs a sequence and the last yields it,
// ready for extract to hang its tasks on.
void BondSequenceHandler::calculate(Flag::Calc flags, const std::vector<float> &params,
                                    BaseTask **first, SeqTask **last,
                                    const CoordManager *manager)
{
	const CoordManager *m = manager ? manager : coordManager;
	Coord::PerSample perSample = m->sampleTransform(params);

	auto *grab = new FailableTask<void *, BondSequence *>([this](void *, bool *ok)
	{
		BondSequence *seq = acquireSequenceOrNull();
		*ok = (seq != nullptr);
		return seq;
	}, "grab sequence");

	SeqTask *targets = nullptr;
	SeqTask *torsions = nullptr;
	if (flags & Flag::CalcTargets)
	{
		// The chain keeps its own copy of the fetcher, so the manager need
		// not outlive it.
		Coord::AtomTarget fetcher = m->atomFetcher;
		// Takes a copy of the sample function, so it must be built before the torsion task, which
		// moves it away.
		targets = new SeqTask([perSample, fetcher](BondSequence *seq)
		{
			seq->calculateAtoms(perSample, fetcher);
			return seq;
		}, "target atoms");
	}
	if (flags & Flag::CalcTorsions)
	{
		Coord::TorsionTransform transform = m->torsionTransform;
		// The last pass to need the sample function takes it over.
		torsions = new SeqTask([perSample = std::move(perSample), transform](BondSequence *seq)
		{
			seq->calculateTorsions(perSample, transform);
			return seq;
		}, "calculate atoms");
	}

	SeqTask *end = nullptr;
	if (flags & Flag::CalcSuperpose)
	{
		end = new SeqTask([](BondSequence *seq)
		{
			seq->superpose();
			return seq;
		}, "superpose");
	}
	else
	{
		// Gives the chain a single end even without a superposition, so that what follows need not
		// know which passes ran.
		end = new SeqTask([](BondSequence *seq) { return seq; }, "identity");
	}

	// Both passes follow the grab directly and may run side by side, as one writes targets and the
	// other frames. The end waits for both, which superposing needs.
	if (targets)
	{
		grab->follow_with(targets);
		targets->follow_with(end);
	}
	if (torsions)
	{
		grab->follow_with(torsions);
		torsions->follow_with(end);
	}
	if (!targets && !torsions)
	{
		grab->follow_with(end);
	}

	*last = end;
	*first = grab;
}

Task<BondSequence *, void *> *BondSequenceHandler::letGo()
{
	return new Task<BondSequence *, void *>([this](BondSequence *seq) -> void *
	{
		releaseSequence(seq);
		return nullptr;
	}, "let sequence go");
}

// State and thread-local note are set before the push; afterwards another thread may already hold
// the sequence.
void BondSequenceHandler::releaseSequence(BondSequence *seq)
{
	seq->setState(SequenceIdle);
	t_lastHandler = this;
	t_lastSequence = seq;
	// Counted like any hand-in, so the pool's count keeps matching its
	// queue; sequences are only taken without waiting.
	pools[SequenceIdle].pushObject(seq);
}

// Makes a new list on each run, so the sequence can go back to the pool while the list travels on.
std::function<std::vector<AtomWithPos> *(BondSequence *)> atom_list()
{
	return [](BondSequence *seq)
	{
		auto *list = new std::vector<AtomWithPos>();
		seq->extractVector(*list);
		return list;
	};
}

// Each extraction both follows the chain's end and must finish before the sequence is let go, or
// the next job could overwrite blocks still being read. The extractions may overlap, since they
// just read the blocks. Without a result task, the caller picks up the outcomes through the out
// pointers.
Task<BondSequence *, void *> *
BondSequenceHandler::extract(Flag::Extract flags, Task<Result, void *> *resultTask,
                             SeqTask *last,
                             Task<BondSequence *, Deviation> **deviationOut,
                             Task<BondSequence *, std::vector<AtomWithPos> *> **listOut,
                             Task<BondSequence *, AtomPosMap *> **mapOut)
{
	Task<BondSequence *, void *> *go = letGo();
	last->follow_with(go);

	if (flags & Flag::ExtractDeviation)
	{
		auto *dev = new Task<BondSequence *, Deviation>([](BondSequence *seq)
		{
			return Deviation{seq->calculateDeviations()};
		}, "deviation");
		last->follow_with(dev);
		dev->must_complete_before(go);
		if (resultTask)
		{
			dev->follow_with(resultTask);
		}
		if (deviationOut)
		{
			*deviationOut = dev;
		}
	}

	if (flags & Flag::ExtractList)
	{
		auto *list = new Task<BondSequence *, std::vector<AtomWithPos> *>(atom_list(),
		                                                                  "atom list");
		last->follow_with(list);
		list->must_complete_before(go);
		if (resultTask)
		{
			list->follow_with(resultTask);
		}
		if (listOut)
		{
			*listOut = list;
		}
	}

	if (flags & Flag::ExtractMap)
	{
		auto *map = new Task<BondSequence *, AtomPosMap *>([](BondSequence *seq)
		{
			// Copied, because extractPositions returns the sequence's own map, which the next job
			// reuses.
			return new AtomPosMap(seq->extractPositions());
		}, "atom map");
		last->follow_with(map);
		map->must_complete_before(go);
		if (resultTask)
		{
			map->follow_with(resultTask);
		}
		if (mapOut)
		{
			*mapOut = map;
		}
	}

	if (resultTask)
	{
		// The result arrives only once its sequence is back in the pool, so
		// a consumer may tear the engine down after its last result.
		go->must_complete_before(resultTask);
	}
	return go;
}

// The comparison works on the extracted list, so the sequence is held until the list is made and
// not while distances are compared. Unlike in extract, the result task is required. The comparer
// is not owned and must outlive the chain.
Task<BondSequence *, void *> *
BondSequenceHandler::extract_compare_distances(Task<Result, void *> *resultTask,
                                               CompareDistances *cmp, SeqTask *last,
                                               bool flag)
{
	Task<BondSequence *, void *> *go = letGo();
	last->follow_with(go);
	auto *list = new Task<BondSequence *, std::vector<AtomWithPos> *>(atom_list(),
	                                                                  "atom list");
	last->follow_with(list);
	list->must_complete_before(go);

	typedef std::vector<AtomWithPos> *ListPtr;
	const bool earlier = earlier_edition();
	auto *cd = new Task<ListPtr, ListPtr>([cmp, flag, earlier](ListPtr l)
	{
		if (l != nullptr && earlier)
		{
			cmp->process(*l);
		}
		else if (l != nullptr)
		{
			cmp->process(*l, flag);
		}
		return l;
	}, "compare distances");
	list->follow_with(cd);
	cd->follow_with(resultTask);
	go->must_complete_before(resultTask);
	return go;
}

// Adds one task for each element, and the sequence is let go after the last of them. Here letGo is
// the task passed in, not the method.
void BondSequenceHandler::positionsForMap(SeqTask *last, Task<BondSequence *, void *> *letGo,
                                          std::map<std::string, GetEle> &out,
                                          const std::function<bool(Atom *const &)> &filter)
{
	// The earlier edition puts every atom of an element in the map.
	std::function<bool(Atom *const &)> kept;
	// Left empty, the function makes extractForMap keep every atom of the element.
	if (!earlier_edition())
	{
		kept = filter;
	}
	for (const auto &entry : _elements)
	{
		const std::string element = entry.first;
		const int count = entry.second;
		auto *t = new Task<BondSequence *, std::vector<glm::vec3> *>(
		    [element, count, filter = kept](BondSequence *seq)
		{
			return new std::vector<glm::vec3>(seq->extractForMap(element, count, filter));
		}, "grab positions for " + element);
		last->follow_with(t);
		t->must_complete_before(letGo);
		out[element].positions = t;
	}
}
