// Map coefficients from observed amplitudes and calculated phases: type 0
// gives weighted observed amplitudes for the next map, type 1 weighted
// amplitude differences. Short-lived, on its caller's thread.
#ifndef KELVO_REFINEMENT_RECOMBINE_H
#define KELVO_REFINEMENT_RECOMBINE_H

class Diffraction;

float cumulative_gaussian(const float &x);
// The share of a normal distribution about the amplitude, of spread
// sigma, that lies below zero.
float proportion_amplitude_below_zero(const float &amplitude, const float &sigma);
// The tabulated phase-spread weight at index i (x = i / 100, i from 0 to
// 628); 0 outside.
float centroid_to_phase_stdev(int i);

class Recombine
{
public:
	enum Type
	{
		Weighted = 0,
		Difference = 1,
	};

	// The result starts as a zeroed copy of the data's grid.
	Recombine(Diffraction *data, Diffraction *model, const Type &type);
	~Recombine();
	Recombine(const Recombine &) = delete;
	Recombine &operator=(const Recombine &) = delete;

	// Fills the result and hands it to the caller.
	Diffraction *operator()();

private:
	Diffraction *_data = nullptr;
	Diffraction *_model = nullptr;
	Diffraction *_result = nullptr;
	Type _type;
};

#endif
