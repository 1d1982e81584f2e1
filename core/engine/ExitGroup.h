#ifndef KELVO_EXIT_GROUP_H
#define KELVO_EXIT_GROUP_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class Atom;

namespace kelvo
{
/** One way into or out of a ring: an entry atom outside the ring, the ring
 *  atom it is bonded to (central) and further members bonded to that. */
struct ExitGroup
{
	struct Flaggable
	{
		std::string name;
		int index = -1;
		bool central = false;
		bool belongs = false;
		bool entry = false;
		Atom *atom = nullptr;
	};

	std::vector<Flaggable> atoms;
	bool skip = false;
};

void from_json(const nlohmann::json &j, ExitGroup::Flaggable &f);
void from_json(const nlohmann::json &j, ExitGroup &g);
}

#endif
