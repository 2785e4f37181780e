// Gaussian splats on the CPU: the canonical splat set and the importers of PLY and headerless 32-byte .splat
// files.
//
// Everything here is a free function over bytes or a path; nothing is cached or logged. Every failure comes
// back as one fixed text in the result's message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/data.h"
#include "foundation/math/vector.h"

namespace qv {

// The canonical set, which is also the GPU upload format.
// base: 16 floats per splat: position x, y, z; linear opacity; linear scales x, y, z; 0; rotation w, x, y, z;
// DC coefficients r, g, b; 0. sh: per splat and coefficient (band by band) r, g, b, 0.
struct GaussianSplatData {
	std::vector<float> base;
	std::vector<float> sh;
	uint32_t count = 0;
	uint32_t source_count = 0; // splats in the source before subsampling
	uint32_t sh_degree = 0;    // 0 to 3; 0 leaves sh empty
	Vec3 bounds_min{0.f, 0.f, 0.f};
	Vec3 bounds_max{0.f, 0.f, 0.f};
	bool antialiased = false;
	bool normalized = false;
};

struct GaussianSplatImportOptions {
	uint32_t max_count = 0; // 0 keeps every source splat; else at most this many, by midpoint subsampling
	uint32_t sh_degree = 3; // the highest SH degree to keep
	bool normalize = false; // centre the source box on the origin with its largest side 2
};

// A failed result has an empty data (arrays empty, counters and bounds 0, flags false).
struct GaussianSplatDataResult {
	bool ok = false;
	std::string message;
	GaussianSplatData data;
};

// Binary little-endian PLY 1.0 with scalar float vertex properties.
GaussianSplatDataResult ImportGaussianSplatPLY(const Data &data, const GaussianSplatImportOptions &options);
GaussianSplatDataResult ImportGaussianSplatPLYFromFile(const char *path, const GaussianSplatImportOptions &options);
// Headerless 32-byte records.
GaussianSplatDataResult ImportGaussianSplatBinary(const Data &data, const GaussianSplatImportOptions &options);
GaussianSplatDataResult ImportGaussianSplatBinaryFromFile(const char *path, const GaussianSplatImportOptions &options);

} // namespace qv
