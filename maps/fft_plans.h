// FFTW plans for in-place single-precision transforms, made once per
// shape and shared by every grid of that shape. Plans are never destroyed.
// Planning is serialised by a process-wide mutex; running plans on
// different arrays at the same time is safe.
#ifndef KELVO_MAPS_FFT_PLANS_H
#define KELVO_MAPS_FFT_PLANS_H

#include <fftw3.h>

#include <vector>

struct PlanDims
{
	int nx = 0;
	int ny = 0;
	int nz = 0;
	fftwf_plan realToRecip = nullptr;
	fftwf_plan recipToReal = nullptr;
	bool split = false; // three-float voxels: re and im at a stride of 3
};

// Interleaved complex plans: exponent sign +1 from real to reciprocal
// space, -1 back. data must come from fftwf_malloc.
PlanDims complex_pair_plans(fftwf_complex *data, int nx, int ny, int nz);

// Split plans over voxels of three floats (re, im, scale): FFTW's forward
// transform from real to reciprocal space, the backward one back.
PlanDims three_float_plans(float *data, int nx, int ny, int nz);

// Runs the plan in place on an array laid out as the plan expects.
void run_plan(const PlanDims &dims, fftwf_plan plan, void *data);

// The same transform in pieces that may run at once on different threads:
// step 0 transforms the xy planes of one slab of z, step 1 the z columns
// of one slab of y. Every piece of step 0 must have run before any of
// step 1. The slabs are fixed by the dimensions and the piece count alone.
struct PiecePlans
{
	int pieces = 0;
	// The first and one past the last z (step 0) or y (step 1) of each piece.
	std::vector<int> from[2], to[2];
	// By direction (0 real to reciprocal space, 1 back), step and piece.
	std::vector<fftwf_plan> plans[2][2];
};

// Made once per shape, layout and piece count, like the whole plans.
const PiecePlans &piece_plans(const PlanDims &dims, int pieces);

// Runs one piece in place on an array laid out as dims expects.
void run_piece(const PlanDims &dims, const PiecePlans &p, bool toRecip, int step,
               int piece, void *data);

#endif
