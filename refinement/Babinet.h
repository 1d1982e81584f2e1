// Bulk-solvent correction of calculated reflections by Babinet's
// principle: the solvent is the protein's negative image, damped by a
// large B, so each reflection becomes F (1 - k exp(-B / 4d^2)).
// Short-lived, on its caller's thread.
#ifndef KELVO_REFINEMENT_BABINET_H
#define KELVO_REFINEMENT_BABINET_H

class Diffraction;

class Babinet
{
public:
	explicit Babinet(Diffraction *calculated);

	// The corrected reflections, on a new grid the caller owns.
	Diffraction *operator()();

	void prepareSolvent();
	void applyKB(float k, float B);
	void addProtein();

	float k = 0.5f;
	float B = 120.0f;

private:
	Diffraction *_calculated = nullptr;
	Diffraction *_solvent = nullptr;
};

#endif
