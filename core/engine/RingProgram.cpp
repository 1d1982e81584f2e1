/*
 * Turns a ring's torsion parameters into atom positions and carries the result to the blocks
 * beyond the ring. A run reads the torsions through the linked sequence, reshapes the ring curve,
 * fits it onto atoms that already have positions, moves the ring blocks onto it and finally
 * rebuilds the frames at the exits. The steps share cyclic, blockOffset and savedPositions, so
 * they must keep the order in run. The index tables are filled beforehand, and a sequence must be
 * linked before parameters are fetched.
 */
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/HyperValue.h"
#include "core/engine/BondSequence.h"
#include "core/engine/RingProgram.h"
#include "core/engine/RingProgrammer.h"
#include "core/utils/matrix_functions.h"
#include "core/utils/Line.h"

RingProgram::RingProgram(RingProgrammer *p)
{
	cyclic = p->cyclic;
}

void RingProgram::setRingEntranceName(std::string name)
{
	entranceName = name;
	entranceIndex = cyclic.indexOfName(name);
}

// Offsets count from the block the programme runs at: block 5 with the programme at block 7 is
// stored as -2. The atom enters ringMembers too, because after serving as a fitting target it is
// moved onto the curve like the others.
int RingProgram::addAlignmentIndex(int offset, std::string name)
{
	const int k = cyclic.indexOfName(name);
	alignments[offset] = k;
	ringMembers[offset] = k;
	return k;
}

int RingProgram::addRingIndex(int offset, std::string name)
{
	const int k = cyclic.indexOfName(name);
	ringMembers[offset] = k;
	return k;
}

void RingProgram::addBranchIndex(int inheritor, int block, int parent, int grandparent)
{
	exits.push_back({inheritor, block, parent, grandparent});
}

void RingProgram::addBranchIndex(int index, Atom *atom, std::string name)
{
	auto inRing = [this](Atom *a) { return cyclic.indexOfName(a->atomName()) >= 0; };

	Atom *primary = nullptr;
	for (size_t i = 0; i < atom->bondLengthCount() && primary == nullptr; i++)
	{
		Atom *a = atom->connectedAtom(static_cast<int>(i));
		if (a != nullptr && a->residueId() == residue && inRing(a))
		{
			primary = a;
		}
	}
	if (primary == nullptr)
	{
		Line() << "Couldn't find primary";
		return;
	}

	Atom *named = nullptr, *other = nullptr;
	for (size_t i = 0; i < primary->bondLengthCount() && !(named && other); i++)
	{
		Atom *a = primary->connectedAtom(static_cast<int>(i));
		if (a == nullptr || a == atom || !inRing(a))
		{
			continue;
		}
		if (a->atomName() == name)
		{
			named = (named ? named : a);
		}
		else if (other == nullptr)
		{
			other = a;
		}
	}
	if (named == nullptr || other == nullptr)
	{
		Line() << (named ? named->desc() : "none") << " "
		       << (other ? other->desc() : "none");
		return;
	}

	BranchRecord r;
	r.index = index;
	r.primary = cyclic.indexOfName(primary->atomName());
	r.named = cyclic.indexOfName(named->atomName());
	r.other = cyclic.indexOfName(other->atomName());
	// Only a chirality centred on the ring atom describes this attachment. Without one the sign
	// stays 0, just as a missing length or angle restraint leaves its field at 0 below.
	for (size_t i = 0; i < primary->chiralityCount(); i++)
	{
		Chirality *c = primary->chirality(static_cast<int>(i));
		if (c->centre() == primary)
		{
			Atom *w = atom, *x = other, *y = named, *z = nullptr;
			r.chirality = c->get_sign(&w, &x, &y, &z);
			break;
		}
	}
	if (BondLength *b = primary->findBondLength(atom, primary))
	{
		r.length = static_cast<float>(b->length());
	}
	if (BondAngle *a = primary->findBondAngle(atom, primary, named))
	{
		r.namedAngle = static_cast<float>(a->angle());
	}
	if (BondAngle *a = primary->findBondAngle(atom, primary, other))
	{
		r.otherAngle = static_cast<float>(a->angle());
	}
	branches.push_back(r);
}

void RingProgram::setParameterFromBasis(int index, HyperValue *h)
{
	paramIndex[h] = index;
	parameters.push_back(h);
}

int RingProgram::lowestAlignment() const
{
	return alignments.empty() ? 0 : alignments.begin()->first;
}

void RingProgram::run(std::vector<AtomBlock> &blocks, int index, const Coord::Get &fetch,
                      const Coord::TorsionTransform &combine)
{
	blockOffset = index;
	fetchParameters(blocks, fetch, combine);
	alignCyclic(blocks);
	alignOtherRingMembers(blocks);
	alignRingExit(blocks);
}

// Multiplying on the left applies m after the current placement. The effect lasts until
// alignCyclic next resets the transform.
void RingProgram::addTransformation(const glm::mat4 &m)
{
	cyclic.transform = m * cyclic.transform;
	cyclic.respondIfWatched();
}

// Takes an absolute block index. A ring member gives the position it had just before
// alignOtherRingMembers last overwrote it; another block gives its current one.
glm::vec3 RingProgram::originalPosition(std::vector<AtomBlock> &blocks, int i)
{
	auto it = savedPositions.find(i);
	if (it != savedPositions.end())
	{
		return it->second;
	}
	return blocks[i].position();
}

void RingProgram::fetchParameters(std::vector<AtomBlock> &blocks, const Coord::Get &fetch,
                                  const Coord::TorsionTransform &combine)
{
	for (HyperValue *h : parameters)
	{
		const int i = paramIndex[h];
		values[h->name()] = sequence->fetchTorsion(i, fetch, combine);
	}
	// A parameter that was never fetched reads as 0, because indexing the map creates the missing
	// entry.
	const float psi = values["pseudo_psi"];
	const float chi = values["pseudo_x2"];
	float amp = 0, off = 0;
	table.toAmpOffset(psi, chi, &amp, &off);
	cyclic.phaseOffset = off;
	cyclic.amplitude = amp;
	cyclic.updateCurve();
}

void RingProgram::alignCyclic(std::vector<AtomBlock> &blocks)
{
	// Back to identity first, so that the model points taken below do not carry the placement of
	// the previous run.
	cyclic.transform = glm::mat4(1.f);
	cyclic.respondIfWatched();

	// Kept between runs, so that a placement allocates nothing.
	std::vector<glm::vec3> &targets = _targets;
	std::vector<glm::vec3> &models = _models;
	targets.clear();
	models.clear();
	int anchor = -1;
	for (const auto &entry : alignments)
	{
		if (entry.second == entranceIndex)
		{
			anchor = static_cast<int>(targets.size());
		}
		targets.push_back(blocks[entry.first + blockOffset].position());
		models.push_back(cyclic.atomPos(entry.second));
	}
	// The fit needs the anchor and two directions from it. Atoms beyond the third do not influence
	// the rotation, which uses only the first two directions.
	if (targets.size() < 3)
	{
		throw std::runtime_error("Somehow don't have enough entry atoms to support "
		                         "proline refinement");
	}
	if (anchor < 0)
	{
		throw std::runtime_error("Ring entrance atom " + entranceName +
		                         " is not among the aligned ring atoms");
	}

	std::vector<glm::vec3> &t = _towardsTargets;
	std::vector<glm::vec3> &m = _towardsModels;
	t.clear();
	m.clear();
	for (size_t j = 0; j < targets.size(); j++)
	{
		if (static_cast<int>(j) == anchor)
		{
			continue;
		}
		t.push_back(glm::normalize(targets[j] - targets[anchor]));
		m.push_back(glm::normalize(models[j] - models[anchor]));
	}

	// Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp. r1
	// turns the first model direction onto its target; r2 then turns about that direction to bring
	// the second as close as possible.
	const float dot = std::max(-1.f, std::min(1.f, glm::dot(m[0], t[0])));
	glm::mat3 r1 = unit_vec_rotation(glm::normalize(glm::cross(m[0], t[0])), std::acos(dot));
	float best = 0;
	glm::mat3 r2 = closest_rot_mat(r1 * m[1], t[1], t[0], &best, false);

	// Applied from right to left: the model anchor goes to the origin, the rotation turns about
	// it, and the origin goes to the target anchor. The entrance atom therefore lands on its
	// placed position whatever the rotation.
	glm::mat4 toOrigin(1.f), toTarget(1.f);
	toOrigin[3] = glm::vec4(-models[anchor], 1.f);
	toTarget[3] = glm::vec4(targets[anchor], 1.f);
	cyclic.transform = toTarget * glm::mat4(r2 * r1) * toOrigin;
	cyclic.respondIfWatched();
}

void RingProgram::alignOtherRingMembers(std::vector<AtomBlock> &blocks)
{
	for (const auto &entry : ringMembers)
	{
		const int d = entry.first + blockOffset;
		// Saved before it is overwritten, because alignRingExit may still ask for it. Only the
		// translation column changes, so the block keeps its axes.
		savedPositions[d] = blocks[d].position();
		blocks[d].basis[3] = glm::vec4(cyclic.atomPos(entry.second), 1.f);
	}
}

void RingProgram::alignRingExit(std::vector<AtomBlock> &blocks)
{
	for (const ExitRecord &r : exits)
	{
		const glm::vec3 s = blocks[r.block].position();
		const glm::vec3 b = blocks[r.parent].position();
		const glm::vec3 g = originalPosition(blocks, r.grandparent);
		// Builds a right-handed frame with z along the bond from the parent. With z = (0,0,1) and
		// w = (1,0,0), n is (0,1,0) and x is (-1,0,0), so x points away from the grandparent. The
		// basis must be complete before it is written to the children.
		const glm::vec3 z = glm::normalize(s - b);
		const glm::vec3 w = g - b;
		const glm::vec3 n = glm::normalize(glm::cross(z, w));
		const glm::vec3 x = glm::cross(z, n);
		blocks[r.block].basis = glm::mat4(glm::vec4(x, 0.f), glm::vec4(-n, 0.f),
		                                  glm::vec4(z, 0.f), glm::vec4(s, 1.f));
		blocks[r.inheritor].inherit = b;
		blocks[r.block].writeToChildren(blocks, r.block);
	}
}
