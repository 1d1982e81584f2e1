// Automatic modelling of one model: chains whose sequence matches a polymer
// entity's master by more than 80% are assigned to it (a chain of ten
// residues or fewer, against a master of more than twenty, only when its
// letters stand unbroken in the master), groups of HETATM
// atoms no ligand covers become ligands, assigned chains get polymers, and
// fragments of one chain are merged. Run by the model manager under its
// mutex (command thread); every load taken here is released before return.
#ifndef KELVO_ENTITIES_AUTOMODEL_H
#define KELVO_ENTITIES_AUTOMODEL_H

#include <set>
#include <vector>

class Chain;
class Entity;
class Model;
class Polymer;
class Sequence;

/** The whole procedure; `only` restricts assignment to that entity. */
void auto_assign_entities(Model &model, Entity *only);
/** Assigns unassigned chains to the best matching polymer entity. */
void assign_sequenced_polymers(Model &model, Entity *only);
/** One ligand per connected HETATM group without one; the groups are
 *  split by residue, so the unbonded atoms of a residue the dictionary
 *  lacks make one ligand, not one each. Waters stay ligands of their own. */
void assign_clutter(Model &model);
/** Relinks the model and creates the polymers of assigned chains that
 *  have none. */
void automodel_housekeeping(Model &model);
void create_polymers(Model &model);
Polymer *polymer_from_chain(Model &model, Chain *chain);
void merge_appropriate_polymers(Model &model);
/** Merges the pair of fragments whose facing ends are closest, among the
 *  pairs that can be one chain: B follows A in both local and master
 *  numbering without overlap, and the break is bridgeable (A's last C to
 *  B's first N at most 3.8 Å per missing residue plus one). */
bool merge_polymers_in_set(Model &model, std::set<Polymer *> polymers);
/** Prints the contacts of the first ligand with the first polymer. */
void find_interactions(Model &model);

/** One comparison step: keeps the entity when its match is strictly
 *  higher than the best so far. */
void update_score_if_better(Sequence *sequence, Entity &entity, float &best,
                            Entity **bestEntity);

/** The farthest a chain break of that many missing residues can span. */
double bridgeable_distance(int missingResidues);

#endif
