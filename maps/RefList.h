// Reflections in file order with the crystal's cell and space-group name:
// what the file layer hands to a reflection grid. Filled once by the file
// layer, then read; one thread at a time.
#ifndef KELVO_MAPS_REFLIST_H
#define KELVO_MAPS_REFLIST_H

#include "maps/Reflection.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <glm/glm.hpp>

class Diffraction;

class RefList
{
public:
	RefList(const std::vector<Reflection> &reflections);

	// a, b, c in Angstrom, alpha, beta, gamma in degrees.
	void setUnitCell(std::array<double, 6> &cell);

	// Largest |h|, |k|, |l| over every symmetry equivalent of every
	// reflection, free ones included. Throws "Missing space group".
	glm::ivec3 maxSymHKL();

	double resolutionOf(glm::vec3 v) const;
	double resolutionOf(int i) const;
	glm::vec3 reflAsIndex(int i) const;
	glm::vec3 reflAsFraction(int i) const;

	// Writes reflection i into its voxel unless it is free.
	void addReflectionToGrid(Diffraction *grid, int i);

	size_t size() const { return reflections.size(); }

	std::vector<Reflection> reflections;
	std::array<double, 6> unitCell{};
	glm::mat3 realMatrix = glm::mat3(1.f);
	glm::mat3 recipMatrix = glm::mat3(1.f);
	int64_t symmetryCount = 0;
	std::string spaceGroup = "P 1";
};

#endif
