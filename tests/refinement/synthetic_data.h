// Reflection data made from a deposited model with gemmi: the model is
// stripped to one conformer of its protein atoms with one B factor, its
// structure factors get 5% Gaussian noise on the amplitudes and 5% free
// flags (0 = free), and the model the program starts from is the same one
// moved by a rigid shift. gemmi also gives the independent R factors of a
// refined model against those data.
#ifndef KELVO_TESTS_REFINEMENT_SYNTHETIC_DATA_H
#define KELVO_TESTS_REFINEMENT_SYNTHETIC_DATA_H

#include <string>

#include <glm/glm.hpp>

struct SyntheticData
{
	std::string model;     // the shifted model, the program's input
	std::string reference; // the deposit as the data were made from it
	std::string mtz;       // FP, SIGFP, FREE
	std::string chain;
	std::string letters;   // the chain's sequence
	double dmin = 0;
	double bFactor = 0;
	int reflections = 0;
};

// Writes model.pdb, reference.pdb and data.mtz into folder; with
// residues > 0 only the first chain's first residues are kept. With
// phases, the data also carry the deposit's own phases as "PHWT".
SyntheticData make_synthetic_data(const std::string &pdb, const std::string &folder,
                                  double dmin, double bFactor, glm::dvec3 shift,
                                  unsigned seed, int residues = 0, bool phases = false);

struct RFactors
{
	double work = 0;
	double free = 0;
	double all = 0;
};

// The R factors of a model against the data, as the program scales: the
// model's structure factors (every atom with the B factor and ANISOU it was
// written with, no bulk solvent), times the program's Babinet factor 1 - 0.5 exp(-30 / d^2),
// scaled to the data by the ratio of mean amplitudes in each of 20 bins of
// equal reciprocal volume down to the data's limit.
RFactors gemmi_r_factors(const std::string &pdb, const SyntheticData &data);

// Root-mean-square distance between the atoms the two files share (by
// chain, residue number and atom name), and how many they share.
double shared_atom_rmsd(const std::string &a, const std::string &b, int *count = nullptr);

#endif
