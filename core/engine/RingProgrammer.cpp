/*
 * Loads ring templates from JSON and copies torsion values into the ring parameters that mirror
 * them. The first request for the templates parses the files, checks them and publishes the whole
 * list under the mutex; later requests return the same list. The converters at the end do the
 * parsing and reject unusable input by throwing, which readFile turns into an error naming the
 * path. The torsion methods then use each template's parameter specifications to find the matching
 * torsion in an atom group.
 */
#include "core/engine/RingProgrammer.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/HyperValue.h"
#include "core/utils/FileReader.h"

#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

std::vector<RingProgrammer *> RingProgrammer::_rammers;
std::mutex RingProgrammer::_mutex;

namespace
{
/* owns the templates that _rammers lists, so they live until the program
 * ends and are freed then */
std::vector<std::unique_ptr<RingProgrammer>> owned_rammers;

const char *ring_files[] = {"assets/geometry/proline.json"};

/* where an installed copy lives when the file is not found as named */
const char *install_folder = "/usr/local/share/drovenel/";

// The folder prefix ends in a slash, so the relative name is appended as it stands. If that file
// is missing too, readFile throws with the longer path.
RingProgrammer *read_programmer(std::string path)
{
	if (!file_exists(path))
	{
		path = install_folder + path;
	}

	return RingProgrammer::readFile(path);
}
}

RingProgrammer *RingProgrammer::readFile(const std::string &path)
{
	try
	{
		std::ifstream in(path);
		if (!in)
		{
			throw std::runtime_error("cannot open the file");
		}
		nlohmann::json doc = nlohmann::json::parse(in);
		// Held by a unique_ptr while it is filled, so a converter that throws does not leak it;
		// release then hands it to the caller.
		std::unique_ptr<RingProgrammer> programmer(new RingProgrammer());
		from_json(doc.at("ring"), *programmer);
		return programmer.release();
	}
	catch (const std::exception &e)
	{
		throw std::runtime_error("Could not read ring programme " + path +
		                         ": " + e.what());
	}
}

std::vector<RingProgrammer *> &RingProgrammer::allProgrammers()
{
	std::lock_guard<std::mutex> lock(_mutex);
	// An empty list means not loaded yet, so a failed load is tried again on the next call.
	// Callers read the returned reference after the lock is released, which works because the list
	// is not changed once filled. The mutex is not recursive: nothing called from here may call
	// allProgrammers again.
	if (!_rammers.empty())
	{
		return _rammers;
	}

	/* read them all before publishing any, so a failure changes nothing */
	std::vector<RingProgrammer *> loaded;
	try
	{
		for (const char *name : ring_files)
		{
			loaded.push_back(read_programmer(name));
		}
	}
	catch (...)
	{
		for (RingProgrammer *r : loaded)
		{
			delete r;
		}
		throw;
	}

	for (RingProgrammer *r : loaded)
	{
		owned_rammers.emplace_back(r);
	}
	_rammers = loaded;
	return _rammers;
}

// The index is not checked, so i must lie within paramSpecs and value must not be null.
std::string RingProgrammer::paramSpec(int i, float *value)
{
	*value = paramSpecs[i].defaultValue;
	return paramSpecs[i].paramName;
}

BondTorsion *RingProgrammer::mirroredTorsion(AtomGroup *group, HyperValue *h, int i)
{
	const ParamSpec &spec = paramSpecs[i];
	/* in the parameter atom's own chain: residue numbers repeat across
	 * chains, and another chain's torsion is not this ring's */
	Atom *owner = h->atom(0);
	Atom *a = group->atomByIdName(owner->residueId(), spec.accessAtom,
	                              owner->chain());
	return a ? a->findBondTorsion(spec.mirrorParam) : nullptr;
}

void RingProgrammer::updateValue(AtomGroup *group, HyperValue *h, int i)
{
	// Measures the torsion from atom positions, whereas mirrorTorsionValues takes its stored
	// value.
	if (BondTorsion *t = mirroredTorsion(group, h, i))
	{
		h->setValue((float)t->empiricalMeasurement());
	}
}

void RingProgrammer::mirrorTorsionValues(AtomGroup *group)
{
	for (HyperValue *h : group->hyperValues())
	{
		for (RingProgrammer *programmer : allProgrammers())
		{
			for (size_t i = 0; i < programmer->paramSpecs.size(); i++)
			{
				// Both name and residue code must agree, since templates may use the same
				// parameter name for different rings.
				if (programmer->paramSpecs[i].paramName != h->name() ||
				    h->atom(0)->code() != programmer->code)
				{
					continue;
				}
				if (BondTorsion *t = programmer->mirroredTorsion(group, h, i))
				{
					h->setValue((float)t->value());
				}
			}
		}
	}
}

namespace kelvo
{
// These converters live in the namespace of ExitGroup because the JSON library finds them by
// argument-dependent lookup. A missing required key throws; a missing optional one keeps the
// member's default.
void from_json(const nlohmann::json &j, ExitGroup::Flaggable &f)
{
	f.name = j.at("name").get<std::string>();
	f.central = j.at("central").get<bool>();
	f.entry = j.at("entry").get<bool>();
	if (j.contains("belongs"))
	{
		f.belongs = j.at("belongs").get<bool>();
	}
}

void from_json(const nlohmann::json &j, ExitGroup &g)
{
	g.atoms = j.at("atoms").get<std::vector<ExitGroup::Flaggable>>();
	if (j.contains("skip"))
	{
		g.skip = j.at("skip").get<bool>();
	}
}
}

void from_json(const nlohmann::json &j, RingProgrammer::ParamSpec &p)
{
	p.paramName = j.at("param_name").get<std::string>();
	double value = j.at("default_value").get<double>();
	// Checked as a double before narrowing: 1e39 is a finite double but exceeds FLT_MAX, about
	// 3.4e38, and converting it to float would be undefined.
	if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
	{
		throw std::runtime_error("the default of ring parameter "
		                         + p.paramName + " is not a finite number");
	}
	p.defaultValue = (float)value;
	p.accessAtom = j.at("access_atom").get<std::string>();
	p.mirrorParam = j.at("mirror_param").get<std::string>();
}

void from_json(const nlohmann::json &j, RingProgrammer &r)
{
	from_json(j.at("cyclic"), r.cyclic);
	// Set after the ring description is read and before setup, so that setup runs with the flag
	// already in place.
	r.cyclic.pointPerAtom = true;
	r.cyclic.setup();

	if (j.contains("groups"))
	{
		r.groups = j.at("groups").get<std::vector<kelvo::ExitGroup>>();
	}
	// Matching enters a group through its entry member and centres it on
	// its central one; a group without both can never be used.
	for (const kelvo::ExitGroup &g : r.groups)
	{
		bool central = false, entry = false;
		for (const kelvo::ExitGroup::Flaggable &m : g.atoms)
		{
			central = central || m.central;
			entry = entry || m.entry;
		}
		if (!central || !entry)
		{
			throw std::runtime_error("an exit group lacks a central or an "
			                         "entry member");
		}
	}
	if (j.contains("code"))
	{
		r.code = j.at("code").get<std::string>();
	}
	if (j.contains("pinned"))
	{
		r.pinned = j.at("pinned").get<std::string>();
	}
	// The order in the file fixes the index i that paramSpec, updateValue and mirroredTorsion
	// take.
	if (j.contains("param_specs"))
	{
		r.paramSpecs = j.at("param_specs").get<std::vector<RingProgrammer::ParamSpec>>();
	}
}
