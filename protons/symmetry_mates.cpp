/*
 * Copies the atoms of a group into their crystal surroundings. Each atom goes to fractional
 * coordinates, through the space group's operations and a range of cell shifts, and back; an image
 * is kept if it falls in the group's widened box and within the given distance of some atom of the
 * group. A grid of cubes built once from the group answers that last question. Copies pass through
 * the network's adopt and are gathered in a new group, which is empty but not null when there is
 * nothing to work from.
 */
#include "protons/Network.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/utils/matrix_functions.h"

#include <gemmi/symmetry.hpp>

#include <cmath>
#include <unordered_map>

namespace
{
/* The group's atoms in cubes of the search distance, so that only the 27
 * cubes around a candidate are looked through. */
class Cubes
{
public:
	Cubes(AtomGroup *group, float size) : _size(size)
	{
		for (Atom *atom : group->atomVector())
		{
			_cubes[key(cube(atom->initialPosition()))].push_back
			(atom->initialPosition());
		}
	}

	// True at the first atom closer than the distance. This holds only while the distance is no
	// more than _size, since a larger one could reach past the neighbouring cubes;
	// getSymmetryMates gives the same value for both.
	bool near(glm::vec3 const &p, float distance) const
	{
		glm::ivec3 c = cube(p);
		for (int x = -1; x <= 1; x++)
			for (int y = -1; y <= 1; y++)
				for (int z = -1; z <= 1; z++)
				{
					auto it = _cubes.find(key(c + glm::ivec3(x, y, z)));
					if (it == _cubes.end())
					{
						continue;
					}
					for (glm::vec3 const &q : it->second)
					{
						glm::vec3 d = q - p;
						float sq = glm::dot(d, d);
						// An atom within about 0.03 of the point counts as the same place, not as
						// a neighbour.
						if (sq < distance * distance && sq >= 0.001f)
						{
							return true;
						}
					}
				}
		return false;
	}
private:
	glm::ivec3 cube(glm::vec3 const &p) const
	{
		// Floor, not a plain cast: with a size of 4, x = -1 belongs to cube -1 and x = 1 to cube
		// 0, where a cast would put both in cube 0.
		return glm::ivec3(std::floor(p.x / _size), std::floor(p.y / _size),
		                  std::floor(p.z / _size));
	}

	static long long key(glm::ivec3 const &c)
	{
		// Packs 21 bits per axis, so -1 becomes 2097151. Cubes 2^21 apart share a key, which costs
		// time but no correctness, as near() measures real distances.
		return ((long long)(c.x & 0x1fffff) << 42) |
		       ((long long)(c.y & 0x1fffff) << 21) | (c.z & 0x1fffff);
	}

	float _size;
	std::unordered_map<long long, std::vector<glm::vec3>> _cubes;
};
}

AtomGroup *getSymmetryMates(Network &network, AtomGroup *const &group,
                            std::string const &spaceGroupName,
                            std::array<double, 6> const &cell,
                            float distance)
{
	AtomGroup *mates = new AtomGroup();
	if (spaceGroupName.empty() || group->size() == 0)
	{
		return mates;
	}
	const gemmi::SpaceGroup *sg =
	gemmi::find_spacegroup_by_name(spaceGroupName, 0, 0);
	if (!sg)
	{
		return mates;
	}

	/* Every operation with every centring translation: a centred lattice's
	 * mates sit half a cell away as often as not. */
	gemmi::GroupOps gops = sg->operations();
	std::vector<gemmi::Op> ops = gops.all_ops_sorted();

	glm::mat3 m = mat3x3_from_unit_cell(cell[0], cell[1], cell[2],
	                                    cell[3], cell[4], cell[5]);
	glm::mat3 inv = glm::inverse(m);

	// Starts inside out, so the first atom sets both corners.
	glm::vec3 lo(INFINITY), hi(-INFINITY);
	for (Atom *atom : group->atomVector())
	{
		lo = glm::min(lo, atom->initialPosition());
		hi = glm::max(hi, atom->initialPosition());
	}
	lo -= glm::vec3(5.f);
	hi += glm::vec3(5.f);

	Cubes cubes(group, distance);
	const float den = gemmi::Op::DEN;
	for (Atom *atom : group->atomVector())
	{
		glm::vec3 f = inv * atom->initialPosition();
		// Only the part within the cell is turned; the whole cells are added back afterwards,
		// which keeps the images around the atom's own cell.
		glm::vec3 whole(std::floor(f.x), std::floor(f.y), std::floor(f.z));
		glm::vec3 rest = f - whole;
		// Kept per atom, so images of two different atoms are not merged even if they coincide.
		std::vector<glm::vec3> made;

		/* every operation and shift that brings the atom near is tried;
		 * images that coincide (special positions) are made once */
		for (size_t k = 0; k < ops.size(); k++)
		{
			const gemmi::Op &op = ops[k];
			glm::vec3 turned;
			for (int i = 0; i < 3; i++)
			{
				// Rotation and translation are integers over DEN, which is 24: for a row of -24
				// with translation 12, 0.25 becomes (-6 + 12) / 24 = 0.25.
				turned[i] = (op.rot[i][0] * rest.x + op.rot[i][1] * rest.y +
				             op.rot[i][2] * rest.z + op.tran[i]) / den;
			}
			for (int z = -1; z <= 2; z++)
				for (int y = -1; y <= 2; y++)
					for (int x = -1; x <= 2; x++)
					{
						glm::vec3 frac = turned + whole + glm::vec3(x, y, z);
						glm::vec3 p = m * frac;
						if (glm::any(glm::lessThan(p, lo)) ||
						    glm::any(glm::greaterThan(p, hi)))
						{
							continue;
						}
						// The identity, or an operation whose symmetry element the atom sits on,
						// brings it back onto itself.
						if (glm::length(p - atom->initialPosition()) < 0.1f)
						{
							continue;
						}
						bool again = false;
						for (glm::vec3 const &q : made)
						{
							again = again || glm::length(p - q) < 0.1f;
						}
						if (again || !cubes.near(p, distance))
						{
							continue;
						}

						Atom *copy = network.adopt(new Atom(*atom));
						copy->setSymmetrySource(atom);
						copy->setSymmetryOp("rot " + std::to_string(k) +
						                    " trans " + std::to_string(x) +
						                    " " + std::to_string(y) + " " +
						                    std::to_string(z));
						copy->setInitialPosition(p, -1, glm::mat3(1.f), 1);
						copy->setDerivedPosition(p);
						copy->setOccupancy(1);
						mates->add(copy);
						made.push_back(p);
					}
		}
	}
	return mates;
}
