#ifndef KELVO_LINK_FINDING_H
#define KELVO_LINK_FINDING_H

class AtomGroup;
class GeometryTable;

/** Bonds the links of the dictionary that join two named residue codes
 *  (disulfides, glycosylation, glycosidic bonds): an atom of the first
 *  code and one of the second, both named by the link, bond when they are
 *  in different residues and closer than 1.4 times the ideal length, the
 *  knotter's own rule. Bonds the group already has are not made again. */
void find_residue_links(AtomGroup *group, GeometryTable *table);

#endif
