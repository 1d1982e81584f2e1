/*
 * Carries positions through a list of atom blocks and supplies the targets they are compared with.
 * For a block with an atom, placeChildren() must come first: it turns the frame and leaves the
 * children's positions in wip, from which writeToChildren() builds each child's own frame. A ghost
 * block skips that step and hands its frame straight to the anchor. The target functions are
 * indexed by block number, in the same order as the list.
 */
#include <cmath>
#include <iostream>
#include <memory>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include "core/atoms/Atom.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/engine_edition.h"
#include "core/utils/Line.h"

namespace
{
const glm::vec3 nan_vec()
{
	return glm::vec3(NAN, NAN, NAN);
}
}

// After this a parent's writeToChildren() passes the block over, so its basis and inherit are left
// for others to fill; the parent's wip still receives a position for it.
void AtomBlock::silence()
{
	silenced = true;
	program = -2;
	torsion = -1;
}

void AtomBlock::clearMutable()
{
	if (atom == nullptr)
	{
		return;
	}
	for (glm::vec3 &w : wip)
	{
		w = glm::vec3(0.f);
	}
	target = glm::vec3(0.f);
	inherit = glm::vec3(0.f);
}

void AtomBlock::placeChildren(float phi)
{
	// The frame turned by phi is (c B0 + s B1, -s B0 + c B1, B2, B3); each
	// child is that frame times its column of the coordination matrix.
	// Sums in the order of a full matrix product, so that positions come
	// out the same to the last bit; only the children's columns are made.
	float c = 1.f;
	// With phi at 0 the sine equals phi and the cosine is 1, so the trigonometry can be skipped
	// without changing the result.
	float s = phi;
	if (phi != 0.f)
	{
		c = std::cos(phi);
		s = std::sin(phi);
	}
	const glm::vec3 b0(basis[0]);
	const glm::vec3 b1(basis[1]);
	const glm::vec3 r0 = c * b0 + s * b1;
	const glm::vec3 r1 = -s * b0 + c * b1;
	const glm::vec3 r2(basis[2]);
	const glm::vec3 r3(basis[3]);
	const int n = nBonds < 4 ? nBonds : 4;
	for (int k = 0; k < n; k++)
	{
		if (write[k] < 0)
		{
			continue;
		}
		const glm::vec4 &col = coordination[k];
		wip[k] = r0 * col[0] + r1 * col[1] + r2 * col[2] + r3 * col[3];
	}
}

void AtomBlock::writeToChildren(std::vector<AtomBlock> &blocks, int index)
{
	if (atom == nullptr)
	{
		// Write locations are offsets from the writing block: index 5 with an offset of 2 reaches
		// block 7. The anchor has no parent block to inherit from, so a column of its own placed
		// coordination matrix serves as the reference point.
		AtomBlock &anchor = blocks[index + write[0]];
		anchor.basis = basis;
		glm::mat4 m = anchor.basis * anchor.coordination;
		anchor.inherit = glm::vec3(nBonds == 1 ? m[1] : m[0]);
		return;
	}

	const glm::vec3 self = glm::vec3(basis[3]);
	const glm::vec3 towardsParent = inherit - self;
	for (int k = 0; k < nBonds && k < 4; k++)
	{
		if (write[k] < 0)
		{
			continue;
		}
		AtomBlock &child = blocks[index + write[k]];
		if (child.silenced)
		{
			continue;
		}
		const glm::vec3 q = wip[k];
		const glm::vec3 d = glm::normalize(q - self);
		// The normal of the plane through parent, this atom and child fixes the child's frame: its
		// third axis runs along the new bond and its first points away from the parent's side.
		// With d = (0,0,1) and towardsParent = (1,0,-1), w is (0,1,0) and the axes are (-1,0,0),
		// (0,-1,0) and (0,0,1).
		const glm::vec3 w = glm::normalize(glm::cross(d, towardsParent));
		child.basis = glm::mat4(glm::vec4(glm::cross(d, w), 0.f),
		                        glm::vec4(-w, 0.f),
		                        glm::vec4(d, 0.f),
		                        glm::vec4(q, 1.f));
		child.inherit = self;
	}
}

void AtomBlock::printBlock() const
{
	Line() << " ===== ATOM BLOCK =====";
	if (atom != nullptr)
	{
		Line() << "Atom: " << atom->atomName() << "\t" << atom->desc();
		Line() << "init pos: " << glm::to_string(atom->initialPosition());
	}
	else
	{
		Line() << "Ghost block";
	}
	Line() << "Program: " << program << ", flagged: " << flagged << ", "
	       << "silenced: " << silenced;
	Line() << "Coordination: " << glm::to_string(coordination);
	Line() << "Basis: " << glm::to_string(basis);
	{
		Line wipLine;
		wipLine << "wip:";
		for (const glm::vec3 &w : wip)
		{
			wipLine << " " << glm::to_string(w);
		}
	}
	Line() << "inherit: " << glm::to_string(inherit);
	print_line("");
}

Coord::AtomTarget AtomBlock::prepareTargetsAsInitial(std::vector<AtomBlock> &blocks)
{
	return [&blocks](const Coord::Get &, const int &i) -> glm::vec3
	{
		Atom *a = blocks[i].atom;
		return a ? a->initialPosition() : nan_vec();
	};
}

Coord::AtomTarget
AtomBlock::prepareTargetsAsInitial(std::vector<AtomBlock> &blocks,
                                   std::function<bool(Atom *)> filter)
{
	return [&blocks, filter](const Coord::Get &, const int &i) -> glm::vec3
	{
		Atom *a = blocks[i].atom;
		// The filter names the atoms to leave out: true means no target.
		if (a == nullptr || filter(a))
		{
			return nan_vec();
		}
		return a->initialPosition();
	};
}

std::vector<glm::vec3> AtomBlock::prepareMotions(std::vector<AtomBlock> &blocks)
{
	std::vector<glm::vec3> motions;
	motions.reserve(blocks.size() * 2);
	for (AtomBlock &b : blocks)
	{
		// Ghosts take two entries as well, so that block i keeps its pair at 2i and 2i + 1.
		if (b.atom == nullptr)
		{
			motions.push_back(nan_vec());
			motions.push_back(nan_vec());
			continue;
		}
		auto &others = b.atom->otherPositions();
		if (others.count("moving"))
		{
			motions.push_back(others["target"].pos.ave);
			motions.push_back(others["moving"].pos.ave);
		}
		else
		{
			motions.push_back(b.atom->initialPosition());
			motions.push_back(glm::vec3(0.f));
		}
	}
	return motions;
}

Coord::AtomTarget AtomBlock::prepareMovingTargets(std::vector<AtomBlock> &blocks)
{
	if (engine_edition_hooks().movingTargets)
	{
		return engine_edition_hooks().movingTargets(blocks);
	}
	// Shared, not copied: every job's chain copies the fetcher.
	auto motions = std::make_shared<const std::vector<glm::vec3>>(prepareMotions(blocks));
	return [motions](const Coord::Get &p, const int &i) -> glm::vec3
	{
		const float t = p(0);
		// A start of (1,0,0) with a motion of (0,2,0) gives (1,1,0) at t = 0.5. Atoms without a
		// motion have a zero second entry and stay put for any finite t.
		return (*motions)[2 * i] + t * (*motions)[2 * i + 1];
	};
}
