// Real structures read through the project's reader, and small stand-ins
// for the entity and instance that residue identities consult.
#ifndef KELVO_TESTS_ENTITIES_FIXTURES_H
#define KELVO_TESTS_ENTITIES_FIXTURES_H

#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/Sequence.h"
#include "core/files/PdbFile.h"

#include <memory>
#include <string>

inline std::string data_file(const std::string &name)
{
	return std::string(KELVO_TEST_DATA_DIR) + "/" + name;
}

// Every chain of a deposited structure, knotted as a model load does.
struct Structure
{
	std::unique_ptr<PdbFile> file;
	std::unique_ptr<AtomContent> content;

	explicit Structure(const std::string &name)
	: file(new PdbFile(name[0] == '/' ? name : data_file(name)))
	{
		// The atoms can be asked for only once the file is parsed; content then owns what atoms()
		// returns.
		file->parse();
		content.reset(file->atoms());
	}
	// The atoms are released before the file they came from.
	~Structure() { content.reset(); file.reset(); }

	Chain *chain(const std::string &id) { return content->chain(id); }
	std::string letters(const std::string &id)
	{
		return chain(id)->fullSequence()->str();
	}
};

// Compares addresses, so r has to point into seq's own residues. A copy with the same id, or a
// null pointer, gives -1.
inline int index_of(Sequence &seq, const Residue *r)
{
	for (size_t i = 0; i < seq.size(); i++)
	{
		if (&seq.residues()[i] == r) return (int)i;
	}
	return -1;
}

// The constructor hands the sequence this object's address, so the object has to stay where it was
// built.
struct MasterEntity : Entity
{
	Sequence master;

	MasterEntity(const std::string &name, const std::string &letters)
	: master(letters, 0) { _name = name; master.setEntity(this); }
	Sequence *sequence() override { return &master; }
};

// A polymer whose own sequence maps one to one onto its entity's master.
struct MappedInstance : Instance
{
	// Neither the entity nor the atoms are owned; the test keeps both alive.
	MasterEntity *owner = nullptr;
	Sequence local;
	AtomGroup *atoms = nullptr;
	// Loading only counts the calls, so a test can check that each load was matched by an unload.
	int loads = 0;
	int unloads = 0;

	MappedInstance(MasterEntity *e, const std::string &letters, int offset)
	: owner(e), local(letters, offset) {}
	MappedInstance(MasterEntity *e, const Sequence &own)
	: owner(e), local(own) {}

	Entity *entity() override { return owner; }
	// Goes by position, not by number: the third residue of local gives the third of the master,
	// whatever offset local was numbered with.
	Residue *equivalentMaster(const ResidueId &id) override
	{
		return owner->master.residue(0, index_of(local, local.residueLike(id)));
	}
	// The way back needs a residue of the owner's own master, since index_of() looks for its
	// address.
	Residue *equivalentLocal(Residue *master) override
	{
		return local.residue(0, index_of(owner->master, master));
	}
	Residue *localForLocalId(const ResidueId &id) override
	{
		return local.residueForId(id);
	}
	bool hasSequence() const override { return true; }
	Residue *localResidueForResidueTorsion(const ResidueTorsion &rt) override
	{
		return equivalentLocal(rt._masterResidue);
	}
	void load() override { loads++; }
	void unload() override { unloads++; }
	AtomGroup *currentAtoms() override { return atoms; }
};

#endif
