// Reflections on a reciprocal-space grid: Miller index (h, k, l) lives in
// voxel (h, k, l) reduced periodically, each voxel holding the complex
// structure factor and its resolution bin. NaN marks an absent reflection.
// Built and changed by one thread at a time.
#ifndef KELVO_MAPS_DIFFRACTION_H
#define KELVO_MAPS_DIFFRACTION_H

#include "maps/TransformedGrid.h"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

class ArbitraryMap;
class RefList;

class Diffraction : public TransformedGrid<VoxelDiffraction>
{
public:
	// Most voxels of a grid made from a reflection list (about 3 GB).
	static constexpr long long max_voxels = 1LL << 28;

	Diffraction(int nx, int ny, int nz);
	Diffraction(Diffraction *other);
	Diffraction(ArbitraryMap *map);
	// Keeps a reference to the list, which must outlive the grid.
	Diffraction(RefList &list);
	// Takes a share in the list, which then lives as long as this grid and
	// its copies. Both throw when the list needs more than max_voxels.
	Diffraction(std::shared_ptr<RefList> list);

	virtual ~Diffraction();

	float elementValue(long i) const override;

	void populateReflections();
	void populateSymmetry();
	void applySymmetry(const std::string &spaceGroupName);
	void sliceIntoBins(const std::vector<float> &edges);
	void copyBinningFrom(Diffraction *other);

	size_t reflectionCount();
	std::string spaceGroupName();

	RefList *refList() const { return _list; }
	float resolutionLimit() const { return _resolutionLimit; }
	void setResolutionLimit(float limit) { _resolutionLimit = limit; }
	bool binned() const { return _binned; }

	// The reflection (h, k, l), wrapped into the grid.
	VoxelDiffraction &reflection(int h, int k, int l)
	{
		return element(h, k, l);
	}

	// Half-width of the pass order: h runs from -nx/2 to nx - 1 - nx/2.
	template <typename F>
	void forEachIndex(F f)
	{
		for (int z = 0; z < _nz; z++)
		{
			for (int y = 0; y < _ny; y++)
			{
				for (int x = 0; x < _nx; x++)
				{
					f(x - _nx / 2, y - _ny / 2, z - _nz / 2);
				}
			}
		}
	}

private:
	void setupFromList();
	void recoverOutsideAsu();

	RefList *_list = nullptr;
	std::shared_ptr<RefList> _listShare;
	float _resolutionLimit = FLT_MAX;
	bool _binned = false;
};

#endif
