#ifndef KELVO_RING_PROGRAMMER_H
#define KELVO_RING_PROGRAMMER_H

#include "core/engine/Cyclic.h"
#include "core/engine/ExitGroup.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class AtomGroup;
class HyperValue;

/** A ring-programme template: the ring atoms with their fit, the residue
 *  code of the ring, the ways into and out of it, the atom that carries
 *  the ring parameters and their specifications. Templates are loaded once
 *  under _mutex and only read afterwards. */
class RingProgrammer
{
public:
	struct ParamSpec
	{
		std::string paramName;
		float defaultValue = 0;
		std::string accessAtom;
		std::string mirrorParam;
	};

	RingProgrammer() = default;

	/** The templates of every ring-programme file, read on first call. */
	static std::vector<RingProgrammer *> &allProgrammers();

	/** Name of ring parameter i; its default value goes to *value. */
	std::string paramSpec(int i, float *value);

	/** Sets a ring parameter from the torsion it mirrors in the residue of
	 *  the parameter's atom; keeps the default when that is missing. */
	void updateValue(AtomGroup *group, HyperValue *h, int i);

	std::vector<kelvo::ExitGroup> groups;
	Cyclic cyclic;
	std::string code;
	std::string pinned;
	std::vector<ParamSpec> paramSpecs;

	static std::vector<RingProgrammer *> _rammers;
	static std::mutex _mutex;
};

void from_json(const nlohmann::json &j, RingProgrammer::ParamSpec &p);
void from_json(const nlohmann::json &j, RingProgrammer &r);

#endif
