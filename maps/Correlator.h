// Scores calculated maps against an observed map: holds once the observed
// voxels that fall inside the calculated maps' box (moved there by whole
// unit cells) and samples each calculated map at them. Read-only after
// prepareList, so one correlator serves one job after another.
#ifndef KELVO_MAPS_CORRELATOR_H
#define KELVO_MAPS_CORRELATOR_H

#include "maps/OriginGrid.h"

#include <memory>
#include <vector>

class AtomMap;

struct CorrelPoint
{
	glm::vec3 position;
	float value;
};

// The weighted sums a correlation is formed from, over some of the points.
struct CorrelationSums
{
	double S = 0, Sx = 0, Sxx = 0, Sy = 0, Syy = 0, Sxy = 0;

	void add(const CorrelationSums &o)
	{
		S += o.S; Sx += o.Sx; Sxx += o.Sxx; Sy += o.Sy; Syy += o.Syy; Sxy += o.Sxy;
	}
};

class Correlator
{
public:
	Correlator(OriginGrid<float[2]> *observed, const AtomMap *calculatedTemplate);

	void prepareList();
	// The correlation of calculated and observed values, each point
	// weighted by its calculated value; 0 when it cannot be formed.
	double correlation(AtomMap *map) const;
	// The sums of points from to to (exclusive), so that slices of the
	// list can be summed by different tasks.
	CorrelationSums sums(AtomMap *map, size_t from, size_t to) const;
	static double correlation(const CorrelationSums &s);

	const std::vector<CorrelPoint> &points() const { return _points; }

private:
	OriginGrid<float[2]> *_observed = nullptr;
	// Whether a map has the template's grid, so the stencils read it.
	bool sharesTemplateGrid(const AtomMap &map) const;

	std::vector<CorrelPoint> _points;
	// Each point's stencil on the template's grid, shared by copies.
	std::shared_ptr<const std::vector<OriginGrid<float[2]>::Stencil>> _stencils;
	const AtomMap *_template = nullptr;
	static const std::vector<glm::vec3> _shifts;
};

#endif
