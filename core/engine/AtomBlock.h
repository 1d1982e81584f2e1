#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/WithPos.h"
#include "core/engine/Coord.h"

class Atom;

// An entry of an atom list: an atom with its calculated and target position.
struct AtomWithPos
{
	Atom *atom = nullptr;
	WithPos wp;
};

// An atom map: per atom, its calculated positions over all samples.
typedef std::unordered_map<Atom *, WithPos> AtomPosMap;

// One atom to be placed, in placement order. Copied by value: every
// reference to another block is a relative offset, so copies stay valid.
// A block without an atom is a ghost block carrying an anchor's frame.
struct AtomBlock
{
	// What every placement reads comes first, so that a pass touches as
	// few lines of each block as it can.
	Atom *atom = nullptr;
	int torsion = 0;
	int program = -1;
	int nBonds = 0;
	int write[4] = {0, 0, 0, 0};
	bool flagged = true;
	bool silenced = false;
	char element[3] = {0, 0, 0};
	int depth = 0;
	glm::mat4 basis = glm::mat4(0.f);
	glm::mat4 coordination = glm::mat4(0.f);
	glm::vec3 inherit = glm::vec3(0.f);
	glm::vec3 target = glm::vec3(0.f);
	// Where the last placement put the children this block writes to,
	// one per bond (only those with a write location are filled in).
	glm::vec3 wip[4] = {};

	glm::vec3 position() const { return glm::vec3(basis[3]); }
	bool isGhost() const { return atom == nullptr; }

	// The block is placed by a ring program instead of by its parent.
	void silence();
	void clearMutable();
	void writeToChildren(std::vector<AtomBlock> &blocks, int index);
	// Turns the block's frame by `phi` about its bond to the parent and
	// places its children in `wip`.
	void placeChildren(float phi);
	void printBlock() const;

	// Target functions over a template's blocks, which must outlive them.
	static Coord::AtomTarget prepareTargetsAsInitial(std::vector<AtomBlock> &blocks);
	static Coord::AtomTarget
	prepareTargetsAsInitial(std::vector<AtomBlock> &blocks,
	                        std::function<bool(Atom *)> filter);
	static std::vector<glm::vec3> prepareMotions(std::vector<AtomBlock> &blocks);
	static Coord::AtomTarget prepareMovingTargets(std::vector<AtomBlock> &blocks);
};
