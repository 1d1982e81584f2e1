#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/engine/StructureModification.h"
#include "core/utils/PCA.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

class Atom;
class CompareDistances;
class Parameter;
class TorsionWarp;

// Rebuilds one instance at points of a low-dimensional Kelvo space and
// scores the rebuilt structures against target structures at the same
// points by all their pairwise distances. A job's parameter vector is a
// point: the bond motions (a torsion warp) give every torsion's change
// there, the atom motions every atom's target.
//
// The controlling thread runs batches and changes motions and
// coefficients between them; the engine's workers only read them.
// Responders hear "atom_matrix" and "cleanup" on the controlling thread.
class Warp : public StructureModification, public HasResponder<Responder<Warp> >
{
public:
	typedef std::function<float(const std::function<float(int)> &, int)> BondMotions;
	typedef std::function<glm::vec3(const std::function<float(int)> &, int)> AtomMotions;

	Warp(Instance *instance, unsigned long dimensions);
	~Warp() override;

	/** A ready warp of two dimensions on the loaded instance, its bond
	 *  motions a torsion warp read from the file (a fresh one, changing no
	 *  torsion, when there is no such file). The caller owns it. */
	static Warp *warpFromFile(Instance *instance, std::string filename);

	void setup();
	void prepareResources() override;
	void prepareAtoms();
	void prepareBonds();
	bool handleAtomMap(AtomPosMap &) override { return false; }
	bool handleAtomList(std::vector<AtomWithPos> &list) override;

	void setBondMotions(const BondMotions &f);
	void setAtomMotions(const AtomMotions &f);
	const std::vector<Parameter *> &parameterList() const;

	int submitJob(bool show, const std::vector<float> &point);
	std::function<float()> score(const std::vector<std::vector<float> > &points, bool show);

	CompareDistances *compare();
	void resetComparison();
	void clearComparison();
	void clearFilters();
	void exposeDistanceMatrix();
	void cleanup();
	void saveSpace(const std::string &filename);

	TorsionWarp *torsionWarp() const { return _torsionWarp.get(); }
	const std::vector<Atom *> &atoms() const { return _atoms; }
	int dimensions() const { return _dimensions; }
	bool idle() const { return _idle; }
	void setExposing(bool exposing) { _exposing = exposing; }

private:
	int _dimensions = 2;
	int _jobNum = 0;
	AtomMotions _atomMotions;
	BondMotions _bondMotions;
	std::function<bool(Atom *)> _defaultFilter;
	std::vector<Atom *> _atoms;
	std::vector<glm::vec3> _startPositions;
	std::vector<Parameter *> _parameters;
	std::vector<float> _torsionValues;
	std::unique_ptr<CompareDistances> _comparison;
	std::unique_ptr<TorsionWarp> _torsionWarp;
	PCA::Matrix _exposed;
	int _listCounter = 0;
	int _ticket = 0;
	bool _idle = true;
	bool _exposing = true;
};
