#ifndef KELVO_LIGAND_ENTITY_H
#define KELVO_LIGAND_ENTITY_H

#include "core/entities/Entity.h"

/** A kind of small molecule: the ligands assigned to it (not owned), sorted
 *  by housekeeping(). No master sequence, so its tables are empty. */
class LigandEntity : public Entity,
                     public HasResponder<Responder<LigandEntity> >
{
public:
	typedef HasResponder<Responder<Entity> > EntitySender;
	typedef HasResponder<Responder<LigandEntity> > KindSender;

	LigandEntity() = default;
	LigandEntity(const LigandEntity &other) = default;
	LigandEntity &operator=(const LigandEntity &other) = default;
	~LigandEntity() override = default;

	using EntitySender::setResponder;
	using EntitySender::removeResponder;
	using KindSender::setResponder;
	using KindSender::removeResponder;
	void triggerResponse() override;
	void sendResponse(std::string tag, void *data) override;

	using Entity::throwOutInstance;
	void throwOutInstance(Ligand *ligand) override;
	/** Takes ligands only; anything else is left out. */
	void appendIfMissing(Instance *instance) override;
	std::vector<Instance *> instances() const override;
	size_t instanceCount() const override { return _ligands.size(); }
	const std::vector<Ligand *> &ligands() const { return _ligands; }
	void housekeeping() override;

private:
	std::vector<Ligand *> _ligands;
};

/** True when b's id sorts before a's, byte-wise: lists end up descending. */
bool compare_id(const Ligand *a, const Ligand *b);

#endif
