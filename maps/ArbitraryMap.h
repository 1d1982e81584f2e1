// The map of one unit cell: complex voxels on a grid whose axes follow the
// cell edges, with an in-place Fourier transform. Made from a reflection
// grid or a reflection file, or as a zeroed copy of another map's shape.
// Changed by one thread at a time; several may read it meanwhile. Making a
// map may run FFTW's planner, so maps are made outside the worker pools.
#ifndef KELVO_MAPS_ARBITRARYMAP_H
#define KELVO_MAPS_ARBITRARYMAP_H

#include "maps/FFT.h"
#include "maps/TransformedGrid.h"

#include <memory>
#include <string>

class Diffraction;

class ArbitraryMap : public virtual TransformedGrid<float[2]>,
                     public virtual FFT<float[2]>
{
public:
	ArbitraryMap();
	// Refers to d, which stays the caller's; call setupFromDiffraction().
	ArbitraryMap(Diffraction &d);
	// Reads a reflection file (chosen by its ending) and fills the map.
	// A name of no known data kind, or a file without reflections, leaves
	// the map empty; errors of the file layer pass on.
	ArbitraryMap(std::string const &filename);
	// Zeroed maps of the same shape, in real space.
	ArbitraryMap(ArbitraryMap const &other);
	ArbitraryMap(OriginGrid<float[2]> &grid);
	ArbitraryMap &operator=(ArbitraryMap const &) = delete;

	void populatePlan(PlanDims &dims) override;
	float realValue(glm::vec3 p) override;
	float elementValue(long i) const override;
	void multiply(float f) override;
	virtual ~ArbitraryMap();

	void setupFromDiffraction();

	// Combine the real part of every voxel with the other map's value at
	// the same place in real space; both maps hold real-space values.
	ArbitraryMap &operator+=(ArbitraryMap const &other);
	ArbitraryMap &operator-=(ArbitraryMap const &other);
	ArbitraryMap &operator*=(ArbitraryMap const &other);
	ArbitraryMap &operator/=(ArbitraryMap const &other);

	// Symmetrises by the named space group, or by the map's own when the
	// name is empty; the map ends in real space unless it was Empty.
	// Throws before changing anything when there is no group to work with.
	void applySymmetry(std::string const &name);

	Diffraction *diffraction() const { return _diffraction; }
	const std::string &spaceGroup() const { return _spaceGroup; }
	void setSpaceGroup(const std::string &name) { _spaceGroup = name; }

private:
	void copyShape(const OriginGrid<float[2]> &source);
	template <typename Op>
	void combine(ArbitraryMap const &other, Op op);

	Diffraction *_diffraction = nullptr;
	std::string _spaceGroup;
	// The reflection grid made by the file constructor, owned here.
	std::shared_ptr<Diffraction> _ownedDiffraction;
};

#endif
