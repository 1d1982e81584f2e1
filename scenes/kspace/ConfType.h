// The data kind of a Kelvo space and the word that names its CSV file.
#ifndef KELVO_SCENES_KSPACE_CONFTYPE_H
#define KELVO_SCENES_KSPACE_CONFTYPE_H

#include <cstdint>
#include <string>

namespace kelvo
{
	enum ConfType : int32_t
	{
		Positions = 0,
		Torsions = 1,
		BFactors = 2,
		Paths = 3,
	};

	inline std::string conf_word(ConfType type)
	{
		switch (type)
		{
		case Positions:
			return "positions";
		case Torsions:
			return "torsions";
		case BFactors:
			return "bfactors";
		case Paths:
			return "paths";
		}
		return "unknown";
	}
}

#endif
