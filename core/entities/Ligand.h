#ifndef KELVO_LIGAND_H
#define KELVO_LIGAND_H

#include "core/atoms/ResidueId.h"
#include "core/entities/Instance.h"

#include <set>
#include <string>
#include <vector>

/** A connected group of non-polymer atoms of one model, known by the anchor
 *  atom of its group; an atom belongs to it by chain and residue id. It
 *  holds no sequence and no torsion angles. A plain value. */
class Ligand : public Instance
{
public:
	Ligand() = default;
	/** From the group's chosen anchor: its description, code and chain; the
	 *  residue ids of every atom. The entity id stays empty. */
	Ligand(std::string modelId, AtomGroup *group);
	Ligand(const Ligand &) = default;
	Ligand &operator=(const Ligand &) = default;
	~Ligand() override = default;

	/** The model id, ":" and the anchor's description. */
	std::string id() const override;
	/** The model id, ":", chain, "/", code and the first residue id. */
	std::string desc() const override;
	bool hasSequence() const override { return false; }
	bool atomBelongsToInstance(Atom *atom) override;

	const std::string &anchorDesc() const { return _anchorDesc; }
	const std::string &code() const { return _code; }
	const std::string &chain() const { return _chain; }
	const std::set<ResidueId> &residueIds() const { return _residueIds; }

	void setAnchorDesc(const std::string &d) { _anchorDesc = d; }
	void setCode(const std::string &c) { _code = c; }
	void setChain(const std::string &c) { _chain = c; }
	void setResidueIds(const std::set<ResidueId> &ids) { _residueIds = ids; }

private:
	std::string _anchorDesc;
	std::string _code;
	std::string _chain;
	std::set<ResidueId> _residueIds;
};

/** The atoms split into ligands: pieces joined by bond lengths; an atom
 *  bonded to none of the others joins a piece of its own residue (chain
 *  and residue id), or the other such atoms of that residue. So a residue
 *  the dictionary lacks is one ligand, not one per atom, and every water
 *  is its own. Pieces in the order of their first atom. */
std::vector<std::vector<Atom *>> ligand_pieces(const std::vector<Atom *> &atoms);

/** One ligand of the model per piece of the atoms. */
std::vector<Ligand> ligands_from_atoms(const std::string &modelId,
                                       const std::vector<Atom *> &atoms);

#endif
