// The alpha-helices of the watched atoms, found from backbone hydrogen-bond
// geometry (the carbonyl oxygen of residue i near the amide nitrogen of
// residue i+4) and drawn as pencil-shaded slabs that wind with the C-alpha
// trace, wide along the helix axis, tapered at both ends. Shown and hidden
// with the ribbon; a helix is redrawn when one of its C-alphas moves.
// Helices are found and first drawn on the thread that watches the group;
// afterwards the number of helices and the vertex layout stay fixed.
// Positions come from the watch passes (never read from the atoms while
// others may write them). Watch thread: updateSinglePosition,
// updateMultiPositions, finishUpdate. Vertex edits under vertexMutex().
#ifndef KELVO_DISPLAY_GUIHELICES_H
#define KELVO_DISPLAY_GUIHELICES_H

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/atoms/PointerIndex.h"
#include "display/GuiRepresentation.h"

class GuiHelices : public GuiRepresentation
{
public:
	struct NOPair
	{
		Atom *nitrogen = nullptr;
		Atom *oxygen = nullptr;

		bool operator<(const NOPair &other) const;
	};

	struct Helix
	{
		Helix() {}
		Helix(Helix const &other)
		: pairs(other.pairs), cAlphas(other.cAlphas) {}
		Helix &operator=(Helix const &other) = default;

		std::vector<NOPair> pairs;
		// Null where no C-alpha was found; as long as pairs.
		std::vector<Atom *> cAlphas;
	};

	explicit GuiHelices(GuiAtom *owner);

	virtual void watchAtom(Atom *atom);
	virtual void watchAtomGroup(AtomGroup *group);
	virtual void updateSinglePosition(Atom *atom, glm::vec3 &p);
	virtual void updateMultiPositions(Atom *atom, WithPos &wp);
	virtual void finishUpdate();
	virtual void prefetchAtom(Atom *atom) const
	{
		_positions.prefetch(atom);
		_cAlphaToHelix.prefetch(atom);
	}
	virtual void extraUniforms();
	// The slabs are shown with the tube and about as thick: while it is
	// drawn thin, they are drawn through every other ring.
	virtual bool drawsThin();

	/* Finding helices */
	void populateHelices();
	std::vector<NOPair> sweepCandidates();
	void pruneCandidates(std::vector<NOPair> &candidates);
	std::vector<std::vector<NOPair>>
	findNitrogenRuns(std::vector<NOPair> &candidates);
	void extendRun(std::vector<NOPair> &run, std::vector<NOPair> &candidates);
	static void ensureDirection(std::vector<std::vector<NOPair>> &runs,
	                            bool ascending);
	void convertToHelices(std::vector<std::vector<NOPair>> &runs);
	static Atom *jumpResidueOtherName(Atom *start, std::string name, int jump);
	void mergeHelices();
	void purgeHelices();
	void populateMapFromHelices();

	/* Drawing; positionsOnly leaves normals and indices out, for a helix
	 * whose triangles stand already. */
	void drawHelix(Helix &helix, std::vector<Quarn::Vertex> &vertices,
	               std::vector<unsigned int> &indices,
	               bool positionsOnly = false);
	void cAlphasToWireFrame(Helix &helix, std::vector<Quarn::Vertex> &wire,
	                        std::vector<glm::vec3> &dirs);
	static void makeHelixSlabs(std::vector<Quarn::Vertex> &curve,
	                           std::vector<glm::vec3> &dirs,
	                           std::vector<Quarn::Vertex> &vertices,
	                           std::vector<unsigned int> &indices,
	                           bool positionsOnly = false);
	static void makeHelixSlab(Quarn::Vertex &cur, Quarn::Vertex &prev,
	                          glm::vec3 dir,
	                          std::vector<Quarn::Vertex> &vertices,
	                          std::vector<unsigned int> &indices,
	                          float width, bool positionsOnly = false);

	const std::vector<Helix> &helices() const
	{
		return _helices;
	}

	const std::vector<Atom *> &nitrogens() const
	{
		return _nitrogens;
	}

	const std::vector<Atom *> &oxygens() const
	{
		return _oxygens;
	}

	int firstVertex(int helix) const;
	// The helix a C-alpha belongs to, -1 for none.
	int helixForCAlpha(Atom *atom) const;
private:
	// Where the atom was last seen; its initial position until a pass
	// hands over another.
	glm::vec3 positionOf(Atom *atom) const;
	// The normals of helix h's vertices from its own triangles, as
	// calculateNormals() makes them; the caller holds the vertex mutex.
	void helixNormals(int h);

	std::vector<Atom *> _nitrogens;
	std::vector<Atom *> _oxygens;
	std::vector<Helix> _helices;
	std::map<int, int> _firstVertices;
	// Per helix: its first index and how many it has.
	std::vector<std::pair<size_t, size_t>> _indexRanges;
	PointerIndex<Atom, int> _cAlphaToHelix;
	// Per helix: one of its C-alphas moved in this pass.
	std::vector<char> _redraw;
	bool _anyRedraw = false;
	// Whether a pass has summed every helix's normals from its triangles.
	bool _normalsSummed = false;
	// Each watched atom's place in _seen, where it was last seen.
	PointerIndex<Atom, int> _positions;
	std::vector<glm::vec3> _seen;
	// The watch pass's look-ups of _positions.
	OrdinalCache<int> _positionCache;
	// The watch thread's arrays for redrawing a helix.
	std::vector<Quarn::Vertex> _redrawVertices;
	std::vector<unsigned int> _redrawIndices;
	// The watch pass's look-ups of _cAlphaToHelix.
	OrdinalCache<int> _helixCache;
	// The atom and position of the last update (watch thread).
	Atom *_lastAtom = nullptr;
	glm::vec3 _lastPosition = glm::vec3(0.f);
};

// For curve directions dirs: ten blends per neighbouring pair.
std::vector<glm::vec3> interpolatedHelixDirs(std::vector<glm::vec3> &dirs);

#endif
