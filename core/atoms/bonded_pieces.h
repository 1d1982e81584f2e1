#ifndef KELVO_BONDED_PIECES_H
#define KELVO_BONDED_PIECES_H

#include <vector>

class Atom;
class AtomGroup;
class Sequence;

/* What AtomGroup works out for its bonded pieces, on plain lists of atoms,
 * for callers that want a piece's atoms, anchor or sequence without the
 * piece itself (a group that collects the restraints of every atom). */

/** The atoms of each bonded piece, in the order connectedGroups() gives
 *  its pieces theirs; false, with nothing written, when a piece would take
 *  in an atom that is not a member but stands for one by its identity,
 *  which only a piece of its own sorts out. */
bool bonded_atom_lists(AtomGroup &group, bool onlyPreferred,
                       std::vector<std::vector<Atom *>> &pieces);

/** The anchors a group of these atoms offers: terminal heavy atoms, else
 *  interior ones, else hydrogens; a lone atom is its own. */
std::vector<Atom *> possible_anchors(const std::vector<Atom *> &atoms);

/** Of these anchors, the first with the lowest residue number (or the
 *  highest), as a group chooses one; null when there are none. */
Atom *anchor_by_residue(const std::vector<Atom *> &anchors, bool lowest);

/** The lowest and highest residue numbers of the atoms that are not
 *  hetero atoms; 0 and 0 for no atoms. */
void limiting_residues(const std::vector<Atom *> &atoms, int *first, int *last);

/** The sequence of a group of these atoms with these possible anchors:
 *  from the first anchor at the lowest polymer residue, else the first of
 *  the lowest-numbered anchors. */
Sequence *sequence_of(const std::vector<Atom *> &atoms,
                      const std::vector<Atom *> &anchors);

#endif
