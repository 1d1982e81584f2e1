#ifndef KELVO_SUPERPOSE_H
#define KELVO_SUPERPOSE_H

// Least-squares rigid superposition of paired positions (Kabsch, by the SVD
// of the 3×3 cross-covariance). Fill it, call superpose() once, read
// `transformation`; the object may then be filled again. One thread only.
//
// Degenerate input has a defined result: no pairs give the identity; one
// pair a pure translation; collinear pairs a rotation that fits them (of
// determinant +1 when reflections are forbidden). A cross-covariance that
// is not finite (NaN positions given through addPositionPairs) gives a
// transformation of NaN.

#include "core/utils/PCA.h"

#include <glm/glm.hpp>
#include <vector>

class Superpose
{
public:
	struct PosPair
	{
		glm::vec3 target;
		glm::vec3 mobile;
	};

	Superpose();
	explicit Superpose(int n);
	~Superpose();

	Superpose(Superpose const &) = delete;
	Superpose &operator=(Superpose const &) = delete;

	// Ignored when the x coordinate of either position is NaN.
	void addPositionPair(glm::vec3 &target, glm::vec3 &mobile);

	// Appended as they are, without a NaN test.
	void addPositionPairs(std::vector<PosPair> &v);

	void superpose();

	// Root mean square distance between the targets and the transformed
	// mobile positions of the last superposition.
	float rmsd();

	void getAveragePositions(glm::vec3 &target, glm::vec3 &mobile);
	void subtractPositions(glm::vec3 const &targetCentre,
	                       glm::vec3 const &mobileCentre);
	void populateSVD(PCA::SVD &s);
	glm::mat3 getRotation(PCA::SVD &s);

	// Negates mobileCentre in place; p ↦ rotation·(p − mobileCentre) +
	// targetCentre.
	void createTransformation(glm::vec3 &mobileCentre, glm::mat3 &rotation,
	                          glm::vec3 &targetCentre);

	// r = V·D·Uᵀ; with flip, D turns the sign of the singular pair with the
	// smallest singular value, whatever order the decomposition left.
	void svd_to_rot(PCA::SVD &s, glm::mat3 &r, bool flip);

	std::vector<PosPair> pairs;
	std::vector<PosPair> keptPairs;
	bool forbidReflection = false;
	glm::vec3 forcedTargetCentre = glm::vec3(0.f);
	glm::vec3 forcedMobileCentre = glm::vec3(0.f);
	bool useForcedCentres = false;
	glm::mat4 transformation = glm::mat4(1.f);
	glm::mat4x3 transformation4x3 = glm::mat4x3(1.f);
	PCA::SVD svd;
};

#endif
