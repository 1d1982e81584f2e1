// Polypeptide backbones (N, CA, C, O) built from torsion angles with ideal
// bond lengths and angles, bonded as a chain would be, for helix and tube
// tests without a structure file.
#ifndef KELVO_TESTS_DISPLAY_HEADLESS_BACKBONE_H
#define KELVO_TESTS_DISPLAY_HEADLESS_BACKBONE_H

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

struct Backbone
{
	Backbone();

	// Residues first, first + 1, ... of chain, with (phi, psi) in degrees
	// for each, the first N at start. Bonded to the previous residue only
	// when it continues the same chain's numbering.
	void addResidues(const std::string &chain, int first,
	                 const std::vector<glm::vec2> &phiPsi,
	                 glm::vec3 start = glm::vec3(0.f));
	// n residues of one conformation.
	static std::vector<glm::vec2> repeat(glm::vec2 phiPsi, int n);

	Atom *atom(const std::string &chain, int residue, const std::string &name);

	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;
private:
	Atom *make(const std::string &chain, int residue, const std::string &name,
	           const std::string &element, glm::vec3 p);
	void bond(Atom *a, Atom *b, double length);

	Atom *_lastC = nullptr;
	std::string _lastChain;
	int _lastResidue = 0;
};

const glm::vec2 alphaHelix(-57, -47);
const glm::vec2 betaStrand(-120, 130);

#endif
