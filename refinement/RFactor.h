// The R factor of calculated against observed amplitudes, per resolution
// bin and overall: the sum of |Fo - Fc| over the sum of Fo. Calculates
// once, printing a line per bin, on the first question.
#ifndef KELVO_REFINEMENT_RFACTOR_H
#define KELVO_REFINEMENT_RFACTOR_H

#include <vector>

class Diffraction;

class RFactor
{
public:
	struct Bin
	{
		float diff = 0;
		float sum = 0;
		int count = 0;
	};

	// A negative bin count leaves the bins unset: every binned reflection
	// counts then.
	RFactor(Diffraction *data, Diffraction *model, int binCount);

	// Of one bin, or overall for a negative bin; NaN past the last bin.
	float operator()(int bin);
	void calculate();

	const std::vector<Bin> &bins() const { return _bins; }
	int overallCount() const { return _count; }

private:
	Diffraction *_data = nullptr;
	Diffraction *_model = nullptr;
	std::vector<Bin> _bins;
	float _diff = 0;
	float _sum = 0;
	int _count = 0;
	bool _calculated = false;
};

#endif
