// Building and joining a loop's residues, and the engine and maps that
// rebuilding it needs.
#include "refinement/Loopy.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/AtomsFromSequence.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/CoordManager.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/entities/Sequence.h"
#include "core/files/MtzFile.h"
#include "core/utils/Line.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "maps/CorrelationHandler.h"
#include "maps/Diffraction.h"
#include "maps/ImplicitBHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
size_t torsion_count(AtomGroup *group)
{
	return group->bondTorsions().size();
}

// The model's atoms, held under a load of the caller's.
AtomGroup *model_atoms(Polymer *polymer)
{
	Model *model = polymer->model();
	return model ? model->currentAtoms() : nullptr;
}

// Atoms at the corners of a cube, for sizing a handler's box where no
// atoms stand yet; the caller deletes them.
std::vector<Atom *> corner_atoms(glm::vec3 centre, float half)
{
	std::vector<Atom *> out;
	for (int i = 0; i < 8; i++)
	{
		glm::vec3 p = centre + half * glm::vec3((i & 1) ? 1 : -1, (i & 2) ? 1 : -1,
		                                        (i & 4) ? 1 : -1);
		Atom *a = new Atom("GLY", "CA");
		a->setElementSymbol("C");
		a->setInitialPosition(p);
		out.push_back(a);
	}
	return out;
}
}

void Loopy::prepareLoop(const Loop &loop)
{
	freeAtoms();
	const int p = loop.residueBefore;
	const int l = loop.lastResidue();

	// 1-3. The missing residues from the sequence, numbered P + 1 to L.
	Sequence sequence(loop.sequence, p);
	_fragment.reset(AtomsFromSequence(sequence, false).atoms());
	Line() << "Atoms in sequence fragment: " << _fragment->size();
	Line() << "Torsions in sequence fragment: " << torsion_count(_fragment.get());

	// 4. Copies of the instance's atoms, knotted as the model's were.
	AtomGroup *original = _polymer->currentAtoms();
	if (original == nullptr)
	{
		throw std::runtime_error("Polymer " + _polymer->id() + " has no atoms loaded");
	}
	Line() << "Atoms in original model: " << original->size();
	Line() << "Torsions in original model: " << torsion_count(original);
	_atoms.reset(new AtomGroup());
	_atoms->setOwnsBondstraints(true);
	GeometryTable *table = GeometryTable::getAllGeometry();
	for (Atom *a : original->atomVector())
	{
		Atom *copy = new Atom(*a);
		_ownedAtoms.push_back(copy);
		_atoms->add(copy);
	}
	{
		Knotter knotter(_atoms.get(), table);
		knotter.knot();
	}
	// Torsions that rebuild the deposited atoms, as a refined instance's
	// do: the chain after the loop then lands where it was deposited.
	_atoms->refinePositions(true);

	// 5. The fragment takes the chain of the residue before it; a gap at
	// the chain's start takes the chain of the residue after it.
	Atom *c = _atoms->atomByIdName(ResidueId(p), "C");
	Atom *n = _atoms->atomByIdName(ResidueId(l + 1), "N");
	Atom *chainSource = c ? c : n;
	for (Atom *a : _fragment->atomVector())
	{
		_ownedAtoms.push_back(a);
		if (chainSource)
		{
			a->setChain(chainSource->chain());
		}
		// Where the rebuilt atoms stand comes from the engine alone.
		a->setInitialPosition(glm::vec3(std::numeric_limits<float>::quiet_NaN()));
	}

	// 6. Joined and ordered.
	_atoms->add(_fragment.get());
	_atoms->orderByResidueId();

	// 7. The peptide bonds at both ends.
	for (int r : {p, l})
	{
		Atom *from = _atoms->atomByIdName(ResidueId(r), "C");
		Atom *to = _atoms->atomByIdName(ResidueId(r + 1), "N");
		if (from == nullptr || to == nullptr)
		{
			continue;
		}
		Line() << "Hooking up " << from->desc() << " to " << to->desc();
		const double length = table->length(from->code(), from->atomName(),
		                                    to->atomName(), true);
		new BondLength(_atoms.get(), from, to, length);
	}

	// 8. Angles and torsions across the new bonds.
	{
		Knotter knotter(_atoms.get(), table);
		knotter.setDoLengths(false);
		knotter.knot();
	}

	// 9. Trans peptides at both joins.
	for (int r : {p, l})
	{
		Atom *nitrogen = _atoms->atomByIdName(ResidueId(r + 1), "N");
		if (nitrogen == nullptr)
		{
			continue;
		}
		for (BondTorsion *t : nitrogen->bondTorsions())
		{
			if (t->isPeptideBond())
			{
				t->setValue(180);
			}
		}
	}

	Line() << "Atoms in updated model: " << _atoms->size();
	Line() << "With connecting torsions: " << torsion_count(_atoms.get());
	Line() << "";

	// 10-11. The pieces found before the joins are one piece now.
	_atoms->deleteConnectedGroups();
	_atoms->recalculate();
	// The rebuilt atoms start where the engine first built them, so every
	// atom has a place to be drawn at.
	const glm::vec3 fallback = c ? c->initialPosition() : glm::vec3(0.f);
	for (Atom *a : _fragment->atomVector())
	{
		const glm::vec3 p = a->derivedPosition();
		const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
		a->setInitialPosition(finite ? p : fallback);
	}
	_prepared = &loop;
}

void Loopy::prepareResources()
{
	if (_prepared == nullptr || _working.loop() == nullptr)
	{
		throw std::runtime_error("No loop prepared for rebuilding");
	}
	const int l = _working.loop()->lastResidue();

	// 1-3. One worker; each connected part grown from its lowest anchor.
	cleanup();
	prepareEngine(*this, l);
	BondSequenceHandler *seqs = resources.sequences;

	// Engines of the workers that search side by side, each run by its own
	// searching thread alone (a task worker beside it would only hand each
	// job over and back); their parameters must be the driver's, in the
	// driver's order.
	_engines.clear();
	for (int w = 0; workers > 1 && w < workers; w++)
	{
		std::unique_ptr<StructureModification> engine(new StructureModification());
		prepareEngine(*engine, l, false);
		if (engine->resources.sequences->torsionBasis()->parameters !=
		    seqs->torsionBasis()->parameters)
		{
			Line() << "Warning: workers' engines differ; searching on one.";
			_engines.clear();
			break;
		}
		_engines.push_back(std::move(engine));
	}

	// 4-5.
	grabNewParameters();
	Line() << _working.validCount() << " new parameters to refine.";
	// Lazily built residue maps are filled here, before other threads
	// read the headers of conformers copied from this one.
	_working.headers();

	// 6.
	prepareMaps(true);
	loadDensityMap();
	fCalcMap();
	prepareMaps(false);

}

void Loopy::prepareEngine(StructureModification &engine, int l, bool workers)
{
	StructureModification::Resources &res = engine.resources;
	res.allocateMinimum(threads, workers);
	BondSequenceHandler *seqs = res.sequences;
	for (AtomGroup *part : _atoms->connectedGroups(false))
	{
		AnchorExtension ext;
		ext.atom = part->chosenAnchor(true);
		ext.extension = WholeStructure;
		if (ext.atom)
		{
			seqs->addAnchorExtension(ext);
		}
	}
	seqs->ignoreHydrogens = true;
	seqs->setup();
	seqs->prepareSequences();

	// 7. Only the atoms after the loop are aimed at where they were.
	std::vector<AtomBlock> &blocks = seqs->sequences()[0]->blocks;
	seqs->manager()->atomFetcher =
	AtomBlock::prepareTargetsAsInitial(blocks, [l](Atom *a)
	{
		return a->residueId().num <= l;
	});
}

void Loopy::grabNewParameters()
{
	if (_working.loop() == nullptr)
	{
		return;
	}
	TorsionBasis *basis = resources.sequences->torsionBasis();
	for (size_t i = 0; i < basis->parameters.size(); i++)
	{
		_working.addParameter(basis->parameters[i], (int)i);
	}
}

void Loopy::prepareMaps(bool wholeModel)
{
	BondSequenceHandler *seqs = resources.sequences;
	auto transfer = std::make_shared<MapTransferHandler>(seqs->elements(), threads);
	transfer->setSpacing(0.8f);

	std::vector<Atom *> box;
	std::vector<Atom *> made;
	const Loop *loop = _working.loop();
	if (wholeModel)
	{
		AtomGroup *all = model_atoms(_polymer);
		if (all)
		{
			box = all->atomVector();
		}
	}
	else
	{
		// The loop has no deposited atoms: its box is centred between the
		// two anchor residues, wide enough for the loop stretched out.
		glm::vec3 sum(0.f);
		int count = 0;
		for (Atom *a : _atoms->atomVector())
		{
			const int num = a->residueId().num;
			if ((num == loop->residueBefore || num == loop->lastResidue() + 1)
			    && std::isfinite(a->initialPosition().x))
			{
				sum += a->initialPosition();
				count++;
			}
		}
		const glm::vec3 centre = count ? sum / (float)count : glm::vec3(0.f);
		const float half = 2.f + 1.9f * (loop->end - loop->start + 1);
		made = corner_atoms(centre, half);
		box = made;
	}
	transfer->supplyAtomGroup(box);
	for (Atom *a : made)
	{
		delete a;
	}
	transfer->setup();
	resources.mapTransfer = transfer;

	auto sum = std::make_shared<MapSumHandler>(threads, transfer->templateSegment());
	sum->setup();
	resources.mapSum = sum;

	auto implicitB = std::make_shared<ImplicitBHandler>(threads, sum->templateMap(),
	                                                    std::vector<float>{1, 1, 1, 0, 0, 0});
	implicitB->setup();
	resources.implicitB = implicitB;

	if (!wholeModel)
	{
		auto correlation = std::make_shared<CorrelationHandler>(_observedMap.get(),
		                                                        sum->templateMap(), threads);
		correlation->setup();
		resources.correlationHandler = correlation;
	}
}

void Loopy::loadDensityMap()
{
	Model *model = _polymer->model();
	Diffraction *data = model ? model->getDiffraction("") : nullptr;
	if (data == nullptr)
	{
		return;
	}
	_diffraction.reset(data);
	_observedMap.reset(new ArbitraryMap(*data));
	_observedMap->setupFromDiffraction();
}

void Loopy::fCalcMap()
{
	if (!_observedMap)
	{
		return;
	}
	Model *model = _polymer->model();
	model->load(Model::Full);
	struct Unload
	{
		Model *m;
		~Unload() { m->unload(); }
	} unload{model};
	AtomGroup *all = model->currentAtoms();
	if (all == nullptr)
	{
		return;
	}
	const Loop *loop = _working.loop();
	const int p = loop->residueBefore;
	const int l = loop->lastResidue();

	// 2-4. Every deposited atom but the loop's and its anchors', by element;
	// the loop's residue numbers are left out in the polymer's own chains
	// only, so other chains' residues of those numbers still make contacts.
	const std::set<std::string> &ownChains = _polymer->chainIds();
	auto *start = new Task<void *, void *>([](void *) { return nullptr; }, "");
	Task<Result, void *> *result = resources.calculator->submitResult(_mapTicket);
	std::map<std::string, GetEle> elements;
	for (const auto &entry : resources.sequences->elements())
	{
		const std::string element = entry.first;
		auto positions = std::make_shared<std::vector<glm::vec3> >();
		for (Atom *a : all->atomVector())
		{
			const int num = a->residueId().num;
			const bool near = (num >= p && num <= l + 1) && ownChains.count(a->chain());
			if (!near && a->elementSymbol() == element)
			{
				positions->push_back(a->initialPosition());
			}
		}
		auto *grab = new Task<BondSequence *, std::vector<glm::vec3> *>(
		[positions](BondSequence *)
		{
			return new std::vector<glm::vec3>(*positions);
		}, "grab positions for " + element);
		start->must_complete_before(grab);
		elements[element].positions = grab;
	}

	// 5-6.
	resources.mapTransfer->extract(elements);
	resources.mapSum->grab_map(elements, result);
	resources.tasks->addTask(start);
	Result *r = resources.calculator->acquireResult();
	if (r == nullptr || r->failed || !r->map)
	{
		std::string why = (r && r->failed) ? r->error : "no map";
		if (r) r->destroy();
		throw std::runtime_error("Calculating the contact map failed: " + why);
	}
	std::unique_ptr<ArbitraryMap> calculated((*r->map)());
	r->destroy();

	// 7.
	// A zeroed map of the observed map's shape, in real space.
	_contactMap.reset(new ArbitraryMap(static_cast<OriginGrid<float[2]> &>(*_observedMap)));
	_contactMap->addFromOther(*calculated);
	_contactMap->applySymmetry(_diffraction->spaceGroupName());

	// 8.
	MtzFile mtz("");
	mtz.setMap(_contactMap.get());
	mtz.write_to_file("test.mtz", -1, {});
}
