// Gaussian splats on the CPU: the canonical splat set, the importers of PLY, headerless 32-byte .splat and
// gzip SPZ files, and the engine's own splat container (magic "QVS2") with its writer and reader.
//
// Everything here is a free function over bytes or a path; nothing is cached or logged. Every failure comes
// back as one fixed text: in the result's message, or through the writer's error pointer.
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
// gzip-wrapped SPZ, versions 2 and 3.
GaussianSplatDataResult ImportGaussianSplatSPZ(const Data &data, const GaussianSplatImportOptions &options);
GaussianSplatDataResult ImportGaussianSplatSPZFromFile(const char *path, const GaussianSplatImportOptions &options);

// How the container stores its blocks: the canonical floats, or a lossy compact encoding.
enum GaussianSplatStorage : uint32_t { GSS_Float32 = 0, GSS_Quantized = 1 };

struct GaussianSplatWriteOptions {
	GaussianSplatStorage storage = GSS_Float32;
};

// The error fields measure what quantised storage lost; they stay 0 for float32 storage.
struct GaussianSplatWriteStats {
	uint64_t raw_bytes = 0;  // the blocks before compression
	uint64_t file_bytes = 0; // the container
	double max_position_error = 0;
	double max_scale_error = 0; // relative
	double max_opacity_error = 0;
	double max_dc_error = 0;
	double max_sh_error = 0;
	double max_rotation_error = 0; // the same for q and -q
};

// out is emptied first and stays empty on failure; error and stats may be null.
bool WriteGaussianSplatData(const GaussianSplatData &data, Data &out, std::string *error,
                            const GaussianSplatWriteOptions &options = {}, GaussianSplatWriteStats *stats = nullptr);
// Writes into memory, then saves the bytes.
bool WriteGaussianSplatDataToFile(const GaussianSplatData &data, const char *path, std::string *error,
                                  const GaussianSplatWriteOptions &options = {},
                                  GaussianSplatWriteStats *stats = nullptr);

// The reader refuses anything but a whole, canonical container of at most 512 MiB.
GaussianSplatDataResult ReadGaussianSplatData(const Data &data);
GaussianSplatDataResult ReadGaussianSplatDataFromFile(const char *path);
// Through the asset file system; the asset's size is the budget.
GaussianSplatDataResult ReadGaussianSplatDataFromAssets(const char *name);

} // namespace qv
