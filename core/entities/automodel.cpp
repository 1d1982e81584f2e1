#include "core/entities/automodel.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/atoms/bonded_pieces.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Interface.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"
#include "core/files/Environment.h"
#include "core/utils/Line.h"

#include <glm/glm.hpp>

#include <cfloat>
#include <iostream>
#include <map>
#include <memory>
#include <tuple>

namespace
{
// Holds one load of a model for a scope, released however it is left.
class ModelLoad
{
public:
	ModelLoad(Model &model, Model::LoadOptions option) : _model(model)
	{
		_model.load(option);
	}
	~ModelLoad() { _model.unload(); }
private:
	Model &_model;
};

std::vector<Entity *> polymer_entities()
{
	EntityManager *em = Environment::environment().entityManager();
	std::vector<Entity *> list;
	for (size_t i = 0; i < em->objectCount(); i++)
	{
		list.push_back(em->object((int)i));
	}
	return list;
}

float compare(Sequence *chain, Entity &entity)
{
	Sequence *master = entity.sequence();
	if (master == nullptr || chain == nullptr)
	{
		return 0;
	}
	SequenceComparison cmp(master, chain);
	return cmp.match();
}
}

double bridgeable_distance(int missingResidues)
{
	return 3.8 * (std::max(missingResidues, 0) + 1);
}

void update_score_if_better(Sequence *sequence, Entity &entity, float &best,
                            Entity **bestEntity)
{
	float match = compare(sequence, entity);
	if (match > best)
	{
		best = match;
		*bestEntity = &entity;
	}
}

namespace
{
// Below this many letters an unbroken run is no evidence of one molecule:
// short runs turn up in unrelated proteins by chance.
const size_t shortest_telling_run = 6;

// A chain too short for the alignment to tell from a chance match with a
// long master: it matches only when all its letters, no gap and no unknown
// residue among them, stand unbroken in the master.
float short_chain_match(Sequence *chain, Entity &entity)
{
	Sequence *master = entity.sequence();
	if (master == nullptr || chain == nullptr)
	{
		return 0;
	}
	const std::string letters = chain->str();
	if (letters.size() < shortest_telling_run ||
	    letters.find('X') != std::string::npos)
	{
		return 0;
	}
	return master->str().find(letters) != std::string::npos ? 1 : 0;
}

// The chain's whole length: every residue of its pieces, the gaps between
// them left out.
size_t modelled_residues(Sequence *full)
{
	size_t n = 0;
	for (Residue &r : full->residues())
	{
		n += !(r.nothing() || r.code() == " ");
	}
	return n;
}
}

void assign_sequenced_polymers(Model &model, Entity *only)
{
	AtomContent *atoms = model.currentAtoms();
	if (atoms == nullptr || atoms->chains().empty())
	{
		return;
	}
	std::vector<Entity *> candidates;
	if (only == nullptr)
	{
		candidates = polymer_entities();
	}

	for (Chain *chain : atoms->chains())
	{
		const std::string &id = chain->chainId();
		if (!model.entityForChain(id).empty())
		{
			continue;
		}
		std::unique_ptr<Sequence> observed(chain->sequence());
		if (!observed || observed->size() < 2)
		{
			continue;
		}

		Sequence *full = chain->fullSequence();
		float best = 0;
		Entity *bestEntity = nullptr;
		if (only == nullptr)
		{
			for (Entity *e : candidates)
			{
				Sequence *master = e->sequence();
				bool worth = full->size() > 10 ||
				             (master && master->size() <= 20);
				if (worth)
				{
					update_score_if_better(full, *e, best, &bestEntity);
				}
				else if (short_chain_match(full, *e) > best)
				{
					best = 1;
					bestEntity = e;
				}
			}
		}
		else
		{
			update_score_if_better(full, *only, best, &bestEntity);
		}

		Line line;
		line << "Chain " << id;
		if ((double)best > 0.8 && bestEntity)
		{
			line << " in model " << model.name() << " becomes "
			     << bestEntity->name();
			model.setEntityForChain(id, bestEntity->name());
		}
		else
		{
			line << " of " << modelled_residues(full) << " remains unassigned";
		}
	}
}

void assign_clutter(Model &model)
{
	AtomContent *atoms = model.currentAtoms();
	if (atoms == nullptr)
	{
		return;
	}

	// Pieces that share a residue are one ligand: a residue the dictionary
	// lacks falls apart into unbonded atoms, which still belong together.
	typedef std::tuple<std::string, ResidueId> Key;
	std::map<Key, size_t> byResidue;
	std::vector<std::unique_ptr<AtomGroup> > merged;
	// The pieces' atoms are enough: the pieces, which gather every
	// restraint of their atoms, are not made for this.
	std::vector<std::vector<Atom *>> pieces;
	if (!bonded_atom_lists(*atoms, false, pieces))
	{
		pieces.clear();
		for (AtomGroup *piece : atoms->connectedGroups(false))
		{
			pieces.push_back(piece->atomVector());
		}
	}
	for (const std::vector<Atom *> &piece : pieces)
	{
		Atom *anchor = anchor_by_residue(possible_anchors(piece), true);
		if (anchor == nullptr || !anchor->isHetatm())
		{
			continue;
		}
		size_t index = merged.size();
		for (Atom *a : piece)
		{
			auto it = byResidue.find(Key(a->chain(), a->residueId()));
			if (it != byResidue.end())
			{
				index = it->second;
				break;
			}
		}
		if (index == merged.size())
		{
			merged.emplace_back(new AtomGroup());
		}
		merged[index]->add(piece);
		for (Atom *a : piece)
		{
			byResidue.emplace(Key(a->chain(), a->residueId()), index);
		}
	}

	for (std::unique_ptr<AtomGroup> &group : merged)
	{
		Atom *anchor = group->chosenAnchor(true);
		bool covered = false;
		for (Ligand &l : model.ligands())
		{
			covered = covered || l.atomBelongsToInstance(anchor);
		}
		if (!covered)
		{
			model.addLigand(Ligand(model.name(), group.get()));
		}
	}
	Line() << "Total ligands: " << model.ligands().size();
}

Polymer *polymer_from_chain(Model &model, Chain *chain)
{
	std::string entity = model.entityForChain(chain->chainId());
	if (entity.empty())
	{
		return nullptr;
	}
	Polymer made(model.name(), chain->chainId(), entity,
	             chain->fullSequence());
	Polymer *stored = model.addPolymer(std::move(made));
	stored->putTorsionRefsInSequence(chain);
	return stored;
}

namespace
{
struct Ends
{
	bool valid = false;
	Residue *first = nullptr;
	Residue *last = nullptr;
	int masterFirst = 0;
	int masterLast = 0;
	bool mapped = false;
};

// The first and last modelled residues, and the range of master residues
// the polymer covers.
Ends ends_of(Polymer *p)
{
	Ends e;
	Sequence *seq = p->sequence();
	std::deque<Residue> &res = seq->residues();
	std::deque<Residue> &master = seq->masterList();
	for (size_t i = 0; i < res.size(); i++)
	{
		if (res[i].nothing() || res[i].code() == " ")
		{
			continue;
		}
		if (!e.first)
		{
			e.first = &res[i];
		}
		e.last = &res[i];
		if (i < master.size() && !master[i].nothing())
		{
			int n = master[i].id().num;
			if (!e.mapped)
			{
				e.masterFirst = n;
				e.masterLast = n;
				e.mapped = true;
			}
			e.masterFirst = std::min(e.masterFirst, n);
			e.masterLast = std::max(e.masterLast, n);
		}
	}
	e.valid = (e.first != nullptr);
	return e;
}

// C of A's last residue and N of B's first, or their reporter atoms (CA,
// P) when a nucleotide or a trimmed residue lacks them.
bool facing_atoms(AtomContent *atoms, const Residue *a, const Residue *b,
                  Atom **from, Atom **to)
{
	*from = atoms->atomByIdName(a->id(), "C", a->chain());
	*to = atoms->atomByIdName(b->id(), "N", b->chain());
	if (*from && *to)
	{
		return true;
	}
	*from = atoms->atomByIdName(a->id(), "", a->chain());
	*to = atoms->atomByIdName(b->id(), "", b->chain());
	return *from && *to;
}
}

bool merge_polymers_in_set(Model &model, std::set<Polymer *> polymers)
{
	Polymer *bestA = nullptr;
	Polymer *bestB = nullptr;
	{
		ModelLoad hold(model, Model::NoRestraints);
		AtomContent *atoms = model.currentAtoms();
		float best = FLT_MAX;
		// Each fragment's ends, found once for all its pairings.
		std::vector<std::pair<Polymer *, Ends>> ends;
		for (Polymer *p : polymers)
		{
			ends.emplace_back(p, ends_of(p));
		}
		for (const auto &[a, ea] : ends)
		{
			for (const auto &[b, eb] : ends)
			{
				if (a == b || !ea.valid || !eb.valid)
				{
					continue;
				}
				int lastA = ea.last->id().num;
				int firstB = eb.first->id().num;
				if (!(firstB > lastA && eb.last->id().num > lastA))
				{
					continue;
				}
				// Two copies of one molecule cover the same master
				// residues, whatever their own numbering says.
				if (ea.mapped && eb.mapped && eb.masterFirst <= ea.masterLast)
				{
					continue;
				}
				Atom *from = nullptr;
				Atom *to = nullptr;
				if (!atoms || !facing_atoms(atoms, ea.last, eb.first, &from, &to))
				{
					Line() << "atoms not found";
					continue;
				}
				float d = glm::length(from->initialPosition()
				                      - to->initialPosition());
				if (!(d <= bridgeable_distance(firstB - lastA - 1)))
				{
					continue;
				}
				if (d < best)
				{
					best = d;
					bestA = a;
					bestB = b;
				}
			}
		}
	}

	if (!bestA)
	{
		return false;
	}
	bestA->mergeWith(bestB);
	// The entity lists the fragment too once it has claimed the model (a
	// rescan): it must not keep a polymer the model frees.
	if (Entity *e = bestB->entity())
	{
		e->throwOutInstance(bestB);
	}
	model.throwOutInstance(bestB);
	model.housekeeping();
	return true;
}

void merge_appropriate_polymers(Model &model)
{
	bool merged = true;
	while (merged)
	{
		merged = false;
		for (Entity *e : model.entities())
		{
			std::set<Polymer *> set = model.polymersForEntity(e);
			if (set.size() >= 2 && merge_polymers_in_set(model, set))
			{
				merged = true;
				break;
			}
		}
	}
}

void create_polymers(Model &model)
{
	ModelLoad hold(model, Model::Full);
	AtomContent *atoms = model.currentAtoms();
	for (const auto &entry : model.chainToEntity())
	{
		if (model.polymerForChain(entry.first) != nullptr)
		{
			continue;
		}
		Chain *chain = atoms ? atoms->chain(entry.first) : nullptr;
		if (chain)
		{
			polymer_from_chain(model, chain);
		}
	}
	merge_appropriate_polymers(model);
}

void automodel_housekeeping(Model &model)
{
	model.housekeeping();
	bool missing = false;
	for (const auto &entry : model.chainToEntity())
	{
		missing = missing || model.polymerForChain(entry.first) == nullptr;
	}
	if (!missing)
	{
		return;
	}
	create_polymers(model);
	for (Entity *e : model.entities())
	{
		e->checkModel(model);
	}
}

void auto_assign_entities(Model &model, Entity *only)
{
	{
		ModelLoad hold(model, Model::BondLengthsOnly);
		assign_sequenced_polymers(model, only);
		assign_clutter(model);
	}
	automodel_housekeeping(model);
}

void find_interactions(Model &model)
{
	if (model.ligands().empty() || model.polymers().empty())
	{
		return;
	}
	Ligand &first = model.ligands().front();
	Polymer &polymer = model.polymers().front();
	// The polymer's atoms, picked as its subset would pick them: the
	// subset itself, gathering every restraint of its atoms, is more than
	// a printed list of contacts needs.
	ModelLoad hold(model, Model::Full);
	AtomContent *atoms = model.currentAtoms();
	std::vector<Atom *> theirs;
	// A polymer holds an atom by its chain and residue alone, and atoms
	// come residue by residue: each run is looked up once.
	Atom *last = nullptr;
	bool belongs = false;
	for (size_t i = 0; atoms && i < atoms->size(); i++)
	{
		Atom *a = (*atoms)[(int)i];
		if (!last || &a->chain() != &last->chain() ||
		    !(a->residueId() == last->residueId()))
		{
			belongs = polymer.atomBelongsToInstance(a);
			last = a;
		}
		if (belongs)
		{
			theirs.push_back(a);
		}
	}
	first.interfaceWithOther(&polymer, theirs);
}
