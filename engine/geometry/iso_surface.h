// Scalar fields on a grid of width x height x depth cells with a one-sample border, stamped with spheres of
// influence, blurred, and meshed with marching cubes into a model builder.
//
// Two sample orders, x fastest in both: the stamp and the blur address x + (w + 2)(y + (h + 2) z), the mesher
// x + (w + 2)(z + (d + 2) y). With height equal to depth, what the stamp writes at (x, y, z) the mesher reads
// at (x, z, y).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geometry/model_builder.h"

namespace qv {

using IsoSurface = std::vector<float>;

// Marching cubes over corners 0-7 at (x, y, z) offsets (0,0,0), (0,0,1), (1,0,1), (1,0,0), (0,1,0), (0,1,1),
// (1,1,1), (1,1,0) and edges 0-1, 1-2, 2-3, 3-0, 4-5, 5-6, 6-7, 7-4, 0-4, 1-5, 2-6, 3-7: the crossed edges
// of each cube index and its triangles (edge numbers, -1 after the last).
extern const int edge_table[256];
extern const int tri_table[256][16];

// 2 x height x (width + 2) x (depth + 2) zeros. Empty for a negative dimension, and, with a warning, for more
// than 2^28 samples.
IsoSurface NewIsoSurface(int width, int height, int depth);

// Adds pow((radius - d) x value, exponent) to every sample (stamp order) at a distance d below radius from
// (x, y, z). Nothing when the field is smaller than the bordered grid of the dimensions given.
void IsoSurfaceSphere(IsoSurface &surface, int width, int height, int depth, float x, float y, float z, float radius,
                      float value, float exponent);

// A field of NewIsoSurface's size whose interior samples are the 27-weight kernel's normalised sum over each
// sample's neighbours (kernel index (dx + 1) + 3 (dy + 1) + 9 (dz + 1), stamp order); its border is 0. All
// zeros for a dimension of 0 or less, or when either field is smaller than the bordered grid.
IsoSurface ConvoluteIsoSurface(const IsoSurface &surface, int width, int height, int depth, const float *kernel);
// ConvoluteIsoSurface with a Gaussian-like kernel whose weights sum to 10.12.
IsoSurface GaussianBlurIsoSurface(const IsoSurface &surface, int width, int height, int depth);

// Meshes the surface where the field crosses isolevel (mesher order) into the builder's open list, corner
// (x, y, z) at (x scale_x, y scale_y, z scale_z), then ends the list with the material and returns EndList's
// result. False, builder untouched, unless every dimension is above 2 and the field holds the bordered grid.
bool IsoSurfaceToModel(ModelBuilder &builder, const IsoSurface &surface, int width, int height, int depth,
                       uint16_t material = 0, float isolevel = 0.5f, float scale_x = 1.f, float scale_y = 1.f,
                       float scale_z = 1.f);

} // namespace qv
