/*
 * Grows a backbone atom by atom, each position placed from the three before it by length, angle
 * and torsion. For each residue addResidues makes four atoms with their bonds and carries the next
 * N, CA and C forward. The last C, chain name and number outlive the call, so a later call can
 * bond onto them. The struct owns the atoms, while the group holds plain pointers to them.
 */
#include "backbone.h"

#include <cmath>
#include <cstdlib>

#include "core/atoms/BondLength.h"

namespace
{
	// The point d with |cd| = length, angle bcd and torsion abcd (degrees).
	glm::vec3 place(glm::vec3 a, glm::vec3 b, glm::vec3 c, float length,
	                float angle, float torsion)
	{
		float th = glm::radians(angle);
		float ph = glm::radians(torsion);
		glm::vec3 bc = glm::normalize(c - b);
		// The normal of the plane abc. Three points in a line have no such plane, and normalising
		// the zero product would give NaN.
		glm::vec3 n = glm::normalize(glm::cross(b - a, bc));
		glm::vec3 m = glm::cross(n, bc);
		// An angle over 90 degrees has a negative cosine, so d moves onwards along bc. Torsion 0
		// puts d on the same side as a, torsion 180 opposite.
		glm::vec3 d(-length * std::cos(th), length * std::sin(th) * std::cos(ph),
		            length * std::sin(th) * std::sin(ph));
		return c + d.x * bc + d.y * m + d.z * n;
	}
}

Backbone::Backbone()
{
	group.setOwnsBondstraints(true);
}

std::vector<glm::vec2> Backbone::repeat(glm::vec2 phiPsi, int n)
{
	return std::vector<glm::vec2>(n, phiPsi);
}

Atom *Backbone::make(const std::string &chain, int residue,
                     const std::string &name, const std::string &element,
                     glm::vec3 p)
{
	auto a = std::make_unique<Atom>("ALA", name);
	a->setElementSymbol(element);
	a->setChain(chain);
	a->setResidueId(std::to_string(residue));
	a->setInitialPosition(p);
	// Taken before the move empties the unique_ptr. It stays valid when the vector grows, as only
	// the owning pointers move.
	Atom *raw = a.get();
	group.add(raw);
	atoms.push_back(std::move(a));
	return raw;
}

void Backbone::bond(Atom *a, Atom *b, double length)
{
	new BondLength(&group, a, b, length);
}

void Backbone::addResidues(const std::string &chain, int first,
                           const std::vector<glm::vec2> &phiPsi,
                           glm::vec3 start)
{
	glm::vec3 n = start;
	glm::vec3 ca = start + glm::vec3(1.458f, 0, 0);
	// The helper point lies off the N-CA line, giving the first residue a plane to turn in.
	glm::vec3 c = place(glm::vec3(0, 1, 0) + start, n, ca, 1.525f, 111.2f,
	                    -60);
	// Decided before the loop overwrites _lastC. Joining adds only the bond: the coordinates still
	// begin at start.
	bool joined = (_lastC != nullptr && chain == _lastChain
	               && first == _lastResidue + 1);

	for (size_t i = 0; i < phiPsi.size(); i++)
	{
		int res = first + (int)i;
		float psi = phiPsi[i].y;
		Atom *aN = make(chain, res, "N", "N", n);
		Atom *aCA = make(chain, res, "CA", "C", ca);
		Atom *aC = make(chain, res, "C", "C", c);
		// The oxygen lies opposite the next nitrogen about the CA-C bond, hence psi + 180.
		glm::vec3 o = place(n, ca, c, 1.231f, 120.5f, psi + 180);
		Atom *aO = make(chain, res, "O", "O", o);
		bond(aN, aCA, 1.458);
		bond(aCA, aC, 1.525);
		bond(aC, aO, 1.231);
		if (i > 0 || joined)
		{
			bond(_lastC, aN, 1.329);
		}
		_lastC = aC;

		glm::vec3 nextN = place(n, ca, c, 1.329f, 116.2f, psi);
		glm::vec3 nextCA = place(ca, c, nextN, 1.458f, 121.7f, 180);
		// The C of a residue is placed one turn earlier, so its phi is read ahead. The first phi
		// is never used, and after the last residue -60 fills in for a position that no atom
		// takes.
		float phi = (i + 1 < phiPsi.size()) ? phiPsi[i + 1].x : -60;
		glm::vec3 nextC = place(c, nextN, nextCA, 1.525f, 111.2f, phi);
		n = nextN;
		ca = nextCA;
		c = nextC;
	}
	_lastChain = chain;
	_lastResidue = first + (int)phiPsi.size() - 1;
}

Atom *Backbone::atom(const std::string &chain, int residue,
                     const std::string &name)
{
	for (auto &a : atoms)
	{
		if (a->chain() == chain && a->residueId().num == residue
		    && a->atomName() == name)
		{
			return a.get();
		}
	}
	return nullptr;
}

namespace
{
	// Shaders and pictures are read from the checkout, where tests run.
	const int assetsFromCheckout = setenv("MAC_NATIVE_APP", "1", 0);
}
