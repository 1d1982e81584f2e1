#ifndef KELVO_POLYMER_ENTITY_H
#define KELVO_POLYMER_ENTITY_H

#include "core/entities/Entity.h"

#include <memory>

/** A kind of macromolecular chain: a master sequence, whose torsions and
 *  atoms head the entity's tables, and the polymers assigned to it (not
 *  owned), sorted by housekeeping(). Watched as an entity and, by its
 *  manager, as a polymer entity; a notification reaches both lists. */
class PolymerEntity : public Entity,
                      public HasResponder<Responder<PolymerEntity> >
{
public:
	typedef HasResponder<Responder<Entity> > EntitySender;
	typedef HasResponder<Responder<PolymerEntity> > KindSender;

	PolymerEntity();
	PolymerEntity(const PolymerEntity &other);
	PolymerEntity &operator=(const PolymerEntity &other);
	~PolymerEntity() override;

	using EntitySender::setResponder;
	using EntitySender::removeResponder;
	using KindSender::setResponder;
	using KindSender::removeResponder;
	void triggerResponse() override;
	void sendResponse(std::string tag, void *data) override;

	bool hasSequence() override { return true; }
	Sequence *sequence() override { return _master.get(); }
	/** Copies the sequence into the master. */
	void setSequence(Sequence *sequence);

	using Entity::throwOutInstance;
	void throwOutInstance(Polymer *polymer) override;
	/** Takes polymers only; anything else is left out. */
	void appendIfMissing(Instance *instance) override;
	std::vector<Instance *> instances() const override;
	size_t instanceCount() const override { return _polymers.size(); }
	const std::vector<Polymer *> &polymers() const { return _polymers; }
	/** Sorts the polymers (descending id) and points the master at us. */
	void housekeeping() override;

	Metadata *funcBetweenAtoms(const std::vector<Finder> &finders,
	                           const std::string &key,
	                           const std::function<float(
	                               const std::vector<Atom *> &)> &measure,
	                           const std::function<float(
	                               const std::vector<float> &)> &combine)
	    override;
	TorsionData prepareTorsionGroup() override;
	PositionData preparePositionGroup() override;
	BFactorData prepareBFactorGroup() override;

private:
	std::vector<Atom3DPosition> atomHeaders();

	std::unique_ptr<Sequence> _master;
	std::vector<Polymer *> _polymers;
};

/** True when b's id sorts before a's, byte-wise: lists end up descending. */
bool compare_id(const Polymer *a, const Polymer *b);

/** Every combination of the first atom with one atom of each list, the
 *  last list's index turning fastest; none when any list is empty. */
class AtomCombinator
{
public:
	AtomCombinator(Atom *first, const std::vector<Entity::AtomFinds> &lists);

	const std::vector<std::vector<Atom *> > &combinations() const
	{
		return _combinations;
	}
	size_t size() const { return _combinations.size(); }

private:
	std::vector<std::vector<Atom *> > _combinations;
};

#endif
