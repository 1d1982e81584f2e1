// The voxel types of the grids and what the generic grid operations read
// from them: one value per voxel and a scaling.
#ifndef KELVO_MAPS_VOXELS_H
#define KELVO_MAPS_VOXELS_H

#include <atomic>
#include <cmath>
#include <cstdint>

// Point density with a per-voxel factor applied in reciprocal space.
struct VoxelElement
{
	float re;
	float im;
	float scale;
};

// A value with its per-voxel anisotropic scale.
struct AnisouElement
{
	float re;
	float im;
	float scale;
};

// Fixed point (value times 10^6) so that many threads can add at once.
struct Density
{
	std::atomic<int64_t> re;
	std::atomic<int64_t> im;

	static constexpr double scale = 1e6;

	void add(float v) { re.fetch_add((int64_t)std::llround(v * scale)); }
	float value() const { return (float)(re.load() / scale); }
	// Returns the old value and leaves 0.
	float exchange() { return (float)(re.exchange(0) / scale); }
};

// A reflection on a reciprocal grid; NaN in re and im marks it absent.
struct VoxelDiffraction
{
	float re;
	float im;
	int16_t bin;
};

inline float voxel_value(const float (&v)[2]) { return v[0]; }
inline float voxel_value(const VoxelElement &v) { return v.re; }
inline float voxel_value(const AnisouElement &v) { return v.re; }
inline float voxel_value(const Density &v) { return v.value(); }
inline float voxel_value(const VoxelDiffraction &v)
{
	return std::sqrt(v.re * v.re + v.im * v.im);
}

inline void voxel_multiply(float (&v)[2], float f) { v[0] *= f; v[1] *= f; }
inline void voxel_multiply(VoxelElement &v, float f) { v.re *= f; v.im *= f; }
inline void voxel_multiply(AnisouElement &v, float f) { v.re *= f; v.im *= f; }
inline void voxel_multiply(Density &, float) {}
inline void voxel_multiply(VoxelDiffraction &, float) {}

inline void voxel_add_real(float (&v)[2], float x) { v[0] += x; }
inline void voxel_add_real(VoxelElement &v, float x) { v.re += x; }
inline void voxel_add_real(AnisouElement &v, float x) { v.re += x; }
inline void voxel_add_real(Density &v, float x) { v.add(x); }
inline void voxel_add_real(VoxelDiffraction &v, float x) { v.re += x; }

#endif
