#ifndef KELVO_HNET_HYDROGENATE_H
#define KELVO_HNET_HYDROGENATE_H

#include <ostream>
#include <set>
#include <string>
#include <vector>

class Atom;
class AtomGroup;

namespace hnet
{

/** Heavy atoms that orient a carbon's hydrogens, and the geometry code of
 *  hnet::align (3 trigonal, 4 tetrahedral, 14 methyl). */
struct InactiveInfo
{
	std::string code;
	std::string atom;
	/** In the order listed: for a CH2, the side that names its first H. */
	std::vector<std::string> references;
	int geometry = 0;
};

struct NameInfo
{
	std::string code;
	std::string atom;
	std::vector<std::string> hydrogens;
};

const std::vector<InactiveInfo> &inactive_table();
const std::vector<NameInfo> &inactive_names_table();

/** The reference atoms found around the atom, with the row's code written
 *  to `code`; empty, and `code` untouched, when no row matches. The set is
 *  in the order the atoms were met: atoms two bonds away first for methyls,
 *  then bonded atoms in bond order. */
std::vector<::Atom *> inactiveHydrogens(::Atom *atom, int &code,
                                      std::ostream &out);
std::vector<std::string> inactiveHydrogenNames(::Atom *atom);

/** Places the carbon-bound hydrogens of one heavy atom, at 1.0 Å, and
 *  adds them to the group. The new atoms are the caller's to own: they are
 *  appended to `made`. */
class Hydrogenate
{
public:
	Hydrogenate(::Atom *atom, AtomGroup *group, std::vector<::Atom *> &made,
	            std::ostream &out);
	void operator()();
private:
	::Atom *_atom;
	AtomGroup *_group;
	std::vector<::Atom *> &_made;
	std::ostream &_out;
};

}

#endif
