// A density map shown as a contour surface: the map is resampled on a
// regular lattice in real space (twice as fine as the map unless a step is
// set), optionally minus a difference map, contoured by marching cubes at
// the mean plus 3 x level standard deviations, and drawn as triangles. In
// two-sided mode the absolute values are contoured and the negative parts
// are coloured apart. Disabled (not drawn) until the first sampling.
// Main thread only; sampling replaces the arrays under vertexMutex(), so an
// upload never sees half a surface.
#ifndef KELVO_DISPLAY_GUIDENSITY_H
#define KELVO_DISPLAY_GUIDENSITY_H

#include <glm/glm.hpp>

#include "display/MarchingCubes.h"
#include "toolkit/CullablePrimitives.h"

class AtomGroup;
class AtomMap;
template <class T>
class OriginGrid;

class GuiDensity : public CullablePrimitives
{
public:
	GuiDensity();

	void populateFromMap(OriginGrid<float[2]> *grid);
	// Clears the unit-cell flag; a null map changes nothing else.
	void fromAtomMap(AtomMap *map, bool twoSided = false);
	// Later samplings subtract this map (not owned); null for none.
	void tear(AtomMap *map);
	// Samples grid within bounds' box; nothing happens when either is null.
	void sampleFromOtherMap(OriginGrid<float[2]> *grid,
	                        OriginGrid<float[2]> *bounds, bool twoSided);
	// Replaces the arrays by the mesh's; the caller holds vertexMutex().
	void objectFromMesh(MC::mcMesh &mesh, bool twoSided);

	virtual void render(QuarnGL *gl);
	virtual void extraUniforms();

	// What extraUniforms passes as "centre" and "unit_cell".
	glm::vec3 centreUniform() const;
	glm::mat3 unitCellUniform() const;

	static glm::vec4 surfaceColour()
	{
		return glm::vec4(0.5f, 0.5f, 0.8f, 1.f);
	}

	static glm::vec4 negativeColour()
	{
		return glm::vec4(1.0f, 0.8f, 0.2f, 1.f);
	}

	void setAtomGroup(AtomGroup *group) { _atoms = group; }
	AtomGroup *atomGroup() const { return _atoms; }
	OriginGrid<float[2]> *sampledMap() const { return _sampled; }
	OriginGrid<float[2]> *boundsMap() const { return _bounds; }
	AtomMap *differenceMap() const { return _difference; }

	float level() const { return _level; }
	void setLevel(float level) { _level = level; }
	// Negative: half the bounds map's shortest voxel edge.
	float samplingStep() const { return _step; }
	void setSamplingStep(float step) { _step = step; }
	int slice() const { return _slice; }
	void setSlice(int slice) { _slice = slice; }
	int track() const { return _track; }
	void setTrack(int track) { _track = track; }
	bool unitCell() const { return _unitCell; }
	void setUnitCell(bool on) { _unitCell = on; }

	// The contour level in map units and the lattice of the last sampling.
	float lastIsoValue() const { return _lastIso; }
	glm::uvec3 lastLattice() const { return _lastLattice; }
	float lastStep() const { return _lastStep; }
private:
	AtomGroup *_atoms = nullptr;
	OriginGrid<float[2]> *_sampled = nullptr;
	OriginGrid<float[2]> *_bounds = nullptr;
	AtomMap *_difference = nullptr;
	float _level = 1.0f;
	float _step = -1.0f;
	int _slice = 0;
	int _track = 1;
	bool _unitCell = true;
	glm::mat3 _cell = glm::mat3(1.f);

	float _lastIso = 0;
	glm::uvec3 _lastLattice = glm::uvec3(0);
	float _lastStep = 0;
};

#endif
