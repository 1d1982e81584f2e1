#ifndef KELVO_ENTITY_H
#define KELVO_ENTITY_H

#include <functional>
#include <string>

class Sequence;

/** A kind of molecule, known by its name. Only what residue and torsion
 *  identities ask of it is here; polymer and ligand entities add the rest. */
class Entity
{
public:
	virtual ~Entity() = default;

	const std::string &name() const { return _name; }
	void setName(const std::string &name) { _name = name; }

	/** The master sequence; null for entities without one (ligands). */
	virtual Sequence *sequence() { return nullptr; }

	/** The program's entity of that name, or null. Names resolve through
	 *  the lookup the entity manager installs; with none, nothing is found. */
	static Entity *byName(const std::string &name);
	static void setLookup(std::function<Entity *(const std::string &)> lookup);

protected:
	std::string _name;
};

#endif
