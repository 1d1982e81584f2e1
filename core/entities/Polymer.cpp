/*
 * Ties the sequence of one or more chains to the master sequence of their entity and uses that tie
 * for every comparison with another polymer: local residue to master, master to the other's
 * residue, then atom by name. Torsion angles travel from the chains' parameters into the residues
 * on extraction, which sets _refined, and back into the parameters on insertion, which does
 * nothing until that flag is set. Work on atoms needs them loaded; atomPositionList takes and
 * returns its own load, while the other atom lookups rely on the caller's.
 */
#include "core/entities/Polymer.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/atoms/Parameter.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Entity.h"
#include "core/entities/Model.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"
#include "core/entities/metadata_rows.h"
#include "core/utils/Superpose.h"
#include "core/utils/Line.h"

#include <iostream>
#include <limits>
#include <utility>

// The sequence pointer is never left null, not even for an empty polymer, because the methods
// below dereference it without a check.
Polymer::Polymer() : _sequence(new Sequence())
{
}

// The sequence passed in is copied, so the caller keeps its own. Model id and chain id are set
// first because harvestMutations builds its metadata row from them, and one comparison serves both
// the mapping and the mutations.
Polymer::Polymer(std::string modelId, std::string chainId,
                 std::string entityId, Sequence *sequence)
: _sequence(sequence ? new Sequence(*sequence) : new Sequence())
{
	_modelId = modelId;
	_entityId = entityId;
	_chainIds.insert(chainId);

	Entity *e = Entity::byName(_entityId);
	_entity = e;
	// An entity not known yet leaves the sequence unmapped.
	_sequence->setEntity(e);

	if (e != nullptr && e->sequence() != nullptr)
	{
		std::unique_ptr<SequenceComparison> cmp(_sequence->newComparison());
		_sequence->mapFromMaster(cmp.get());
		harvestMutations(cmp.get());
	}

	Instance::housekeeping();
}

Polymer::Polymer(const Polymer &other)
: Instance(other), _chainIds(other._chainIds), _prolined(other._prolined),
  _sequence(new Sequence(*other._sequence))
{
}

// Only the sequence changes hands; the rest is copied. The exchange puts a new empty sequence in
// the other polymer, so its methods still have one to work on.
Polymer::Polymer(Polymer &&other)
: Instance(other), _chainIds(other._chainIds), _prolined(other._prolined),
  _sequence(std::exchange(other._sequence, std::make_unique<Sequence>()))
{
}

Polymer &Polymer::operator=(const Polymer &other)
{
	if (this != &other)
	{
		Instance::operator=(other);
		_chainIds = other._chainIds;
		_prolined = other._prolined;
		_sequence.reset(new Sequence(*other._sequence));
	}
	return *this;
}

Polymer::~Polymer() = default;

std::string Polymer::chain_id_str() const
{
	std::string text;
	for (const std::string &c : _chainIds)
	{
		text += c;
	}
	return text;
}

std::string Polymer::model_chain_id() const
{
	return _modelId + "_" + chain_id_str();
}

int Polymer::completenessScore() const
{
	return (int)_sequence->modelledResidueCount();
}

/* residues */

Residue *Polymer::equivalentMaster(const ResidueId &id)
{
	Residue *local = _sequence->residueLike(id);
	return local ? _sequence->master_residue(local) : nullptr;
}

Residue *Polymer::equivalentLocal(Residue *master)
{
	return _sequence->local_residue(master);
}

// The id is in the master's numbering, which may differ from the local one, so it is looked up in
// the entity's sequence first and then carried over through the mapping.
Residue *Polymer::equivalentLocal(const ResidueId &masterId)
{
	// Unresolved entity: no master to look in.
	Entity *e = _entity;
	Sequence *masterSeq = e ? e->sequence() : nullptr;
	Residue *master = masterSeq ? masterSeq->residueLike(masterId) : nullptr;
	return master ? equivalentLocal(master) : nullptr;
}

Residue *Polymer::localForLocalId(const ResidueId &id)
{
	return _sequence->residueLike(id);
}

// Both tests are needed: an atom in one of these chains is still refused when the sequence has no
// residue of its number.
bool Polymer::atomBelongsToInstance(Atom *a)
{
	return _chainIds.count(a->chain()) > 0 &&
	       localForLocalId(a->residueId()) != nullptr;
}

/* torsions */

void Polymer::grabTorsions(RTAngles &angles, kelvo::TorsionType type)
{
	_sequence->torsionsFromMapped(angles, type);
}

std::vector<ResidueTorsion> Polymer::residueTorsionList()
{
	std::vector<ResidueTorsion> list;
	Entity *e = _entity;
	Sequence *masterSeq = e ? e->sequence() : nullptr;
	if (masterSeq == nullptr)
	{
		return list;
	}
	masterSeq->addResidueTorsions(list);
	for (ResidueTorsion &rt : list)
	{
		rt._instance = this;
		rt._localResidue = nullptr;
		rt.housekeeping();
	}
	return list;
}

void Polymer::putTorsionRefsInSequence(Chain *chain)
{
	if (chain == nullptr)
	{
		// Parameters next to each other with equal ids share one pair of lookups: three of residue
		// 12 followed by one of residue 13 cost two. A residue not found is remembered as well,
		// and the flag keeps the first id from being compared with the default one.
		return;
	}
	/* a chain's parameters come residue by residue, and ids alike find
	 * the same first residue */
	bool looked = false;
	ResidueId lastId;
	Residue *local = nullptr;
	Residue *master = nullptr;
	for (Parameter *p : chain->parameters())
	{
		ResidueId id = p->residueId();
		if (!looked || !(id == lastId))
		{
			local = _sequence->residueLike(id);
			master = local ? _sequence->master_residue(local) : nullptr;
			lastId = std::move(id);
			looked = true;
		}
		if (local == nullptr)
		{
			continue;
		}
		TorsionRef ref(p);
		local->addTorsionRef(ref);
		if (master != nullptr && !master->nothing())
		{
			master->addTorsionRef(ref);
		}
	}
}

void Polymer::insertTorsionAngles(AtomContent *content)
{
	if (!_refined || content == nullptr)
	{
		return;
	}
	_sequence->housekeeping();

	for (const std::string &id : _chainIds)
	{
		// A chain the file no longer holds has nothing to receive.
		Chain *chain = content->chain(id);
		if (chain == nullptr)
		{
			continue;
		}
		for (Parameter *p : chain->parameters())
		{
			Residue *local = _sequence->residueLike(p->residueId());
			if (local == nullptr)
			{
				continue;
			}
			// An empty description means that the residue stores nothing for this parameter, which
			// then keeps the value it has.
			TorsionRef ref = local->copyTorsionRef(p->desc());
			if (!ref.desc().empty())
			{
				p->setValue(ref.angle());
			}
		}
	}

	insertTransforms(content);
	touch();
}

void Polymer::extractTorsionAngles(AtomContent *content, bool second)
{
	if (content == nullptr)
	{
		return;
	}
	for (const std::string &id : _chainIds)
	{
		Chain *chain = content->chain(id);
		if (chain == nullptr)
		{
			continue;
		}
		// The references go into the residues before angles are supplied under the same
		// descriptions.
		putTorsionRefsInSequence(chain);

		for (Parameter *p : chain->parameters())
		{
			Residue *local = _sequence->residueLike(p->residueId());
			if (local == nullptr)
			{
				continue;
			}
			// A torsion that is not absorbed is measured on the atoms as they stand; an absorbed
			// one, or a parameter that is no torsion, gives its own value.
			double value = (p->isTorsion() && !p->absorbed())
			               ? p->empiricalMeasurement() : p->value();
			local->supplyRefinedAngle(p->desc(), (float)value, second);
		}
	}

	// From here on insertTorsionAngles lets the stored angles through; a call without content
	// returned earlier and left the flag as it was.
	_refined = true;
	_prolined = true;
	touch();
}

void Polymer::harvestMutations(SequenceComparison *comparison)
{
	comparison->calculateMutations();

	kelvo::MetadataRow row;
	row["molecule"] = id();
	row["chain"] = chain_id_str();
	for (const std::string &m : comparison->mutations())
	{
		row["mut:" + m] = "true";
	}
	kelvo::add_metadata_row(row, true);
}

void Polymer::mergeWith(Polymer *other)
{
	if (other->_entityId != _entityId)
	{
		return;
	}
	Line() << "Polymer " << id() << " would merge with molecule "
	       << other->id();

	Sequence *mine = _sequence.get();
	Sequence *theirs = other->_sequence.get();
	int first = theirs->size() ? theirs->residues().front().id().num : 0;
	int last = mine->size() ? mine->residues().back().id().num : 0;
	// If this sequence ends at 10 and the other starts at 14, the gap is 4 and three placeholders
	// stand for 11 to 13. Neighbours such as 10 and 11 give a gap of 1 and none, and so does an
	// overlap, where the gap is zero or negative. An empty sequence counts as number 0.
	int gap = first - last;
	for (int i = 1; i < gap; i++)
	{
		mine->addBufferResidue();
	}

	*mine += theirs;
	// No comparison clears both maps; they are rebuilt on next use.
	mine->mapFromMaster(nullptr);
	mine->housekeeping();

	for (const std::string &c : other->_chainIds)
	{
		_chainIds.insert(c);
	}
	touch();
}

/* atoms */

std::map<Atom *, Atom *> Polymer::mapAtoms(Polymer *other)
{
	// Residues are paired through the master because the two polymers may number them differently:
	// local 5 and the other's 8 pair up when both map to the same master residue. Unmapped
	// residues are left out, and their atoms with them.
	std::map<ResidueId, ResidueId> residues;
	for (Residue &r : _sequence->residues())
	{
		Residue *master = _sequence->master_residue(&r);
		Residue *theirs = master ? other->_sequence->local_residue(master)
		                         : nullptr;
		if (theirs != nullptr)
		{
			residues[r.id()] = theirs->id();
		}
	}

	std::map<Atom *, Atom *> result;
	AtomGroup *mine = currentAtoms();
	AtomGroup *their = other->currentAtoms();
	for (size_t i = 0; mine && their && i < mine->size(); i++)
	{
		Atom *a = (*mine)[(int)i];
		auto it = residues.find(a->residueId());
		if (it == residues.end())
		{
			continue;
		}
		Atom *partner = their->atomByIdName(it->second, a->atomName(), "");
		if (partner != nullptr)
		{
			result[a] = partner;
		}
	}
	return result;
}

// The atom given belongs to the other polymer and the answer to this one; a missing link on the
// way gives null.
Atom *Polymer::equivalentForAtom(Polymer *other, Atom *a)
{
	Residue *theirs = other->_sequence->residueLike(a->residueId());
	Residue *master = theirs ? other->_sequence->master_residue(theirs) : nullptr;
	Residue *mine = master ? _sequence->local_residue(master) : nullptr;
	AtomGroup *atoms = mine ? currentAtoms() : nullptr;
	return atoms ? atoms->atomByIdName(mine->id(), a->atomName(), "") : nullptr;
}

Atom *Polymer::atomForIdentifier(const Atom3DPosition &p)
{
	Residue *mine = _sequence->local_residue(p._masterResidue);
	AtomGroup *atoms = mine ? currentAtoms() : nullptr;
	return atoms ? atoms->atomByIdName(mine->id(), p.atomName(), "") : nullptr;
}

std::vector<Posular>
Polymer::atomPositionList(Instance *reference,
                          const std::vector<Atom3DPosition> &headers,
                          std::map<ResidueId, int> &residueIndex)
{
	if (const std::vector<Posular> *kept = cachedPositions(reference,
	                                                       headers.size()))
	{
		return *kept;
	}

	Model *m = model();
	if (m == nullptr)
	{
		return std::vector<Posular>(headers.size(), missing_value<Posular>());
	}
	m->load(Model::NoRestraints);
	setAtomGroupSubset();

	// Keys are the reference's atoms and values this polymer's, so the reference is the fixed
	// target and this polymer the one moved onto it.
	std::map<Atom *, Atom *> map = reference->mapAtoms(this);
	Superpose pose;
	for (auto &pair : map)
	{
		glm::vec3 target = pair.first->initialPosition();
		glm::vec3 mobile = pair.second->initialPosition();
		pose.addPositionPair(target, mobile);
	}
	pose.superpose();

	std::vector<Posular> result(headers.size(), missing_value<Posular>());
	for (auto &pair : map)
	{
		Atom *a = pair.second;
		glm::vec4 p = pose.transformation * glm::vec4(a->initialPosition(), 1.f);
		Residue *local = _sequence->residueLike(a->residueId());
		Residue *master = local ? _sequence->master_residue(local) : nullptr;
		if (master == nullptr || residueIndex.count(master->id()) == 0)
		{
			continue;
		}
		// Headers of one residue must stand together, with residueIndex giving the first. If that
		// is 40 and the residue has eight headers, the scan covers 40 to 47 and stops at 48.
		// Headers without a matching atom keep the missing value set above.
		for (size_t i = residueIndex.at(master->id()); i < headers.size(); i++)
		{
			const Atom3DPosition &h = headers[i];
			if (h._masterResidue == nullptr ||
			    !(h._masterResidue->id() == master->id()))
			{
				break;
			}
			if (h.atomName() == a->atomName())
			{
				result[i] = Posular(glm::vec3(p));
			}
		}
	}

	cachePositions(reference, headers.size(), result);
	m->unload();
	return result;
}

std::string get_desc(std::string text)
{
	// The search runs from the end, so "a:b:c" gives "c", and a text ending in a colon gives an
	// empty string.
	size_t colon = text.rfind(':');
	if (colon == std::string::npos)
	{
		return text;
	}
	return text.substr(colon + 1);
}
