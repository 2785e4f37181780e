// What the splat importers and the container share: limits, little-endian access, the import steps every
// importer runs in the same order, the numeric helpers and the bounded whole-file loader.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/splat/gaussian_splat.h"

namespace qv::splat_internal {

// The formats are read and written in place.
static_assert(std::endian::native == std::endian::little, "splat files are little-endian");

inline constexpr uint32_t MaxSplats = 2097152;
inline constexpr uint64_t ImportInputBudget = 1073741824; // 1 GiB, the whole input of an importer
inline constexpr uint64_t PayloadBudget = 536870912;      // 512 MiB: the two arrays, and a container
inline constexpr double ShC0 = 0.28209479177387814;       // the band-0 SH constant
inline constexpr double FloatMax = 3.4028234663852886e38;

inline uint32_t ShCoefficientCount(uint32_t degree) { return (degree + 1) * (degree + 1) - 1; }
// Bytes of the two arrays: count × 64 + count × n × 16 (no overflow for 32-bit counts and degree ≤ 3).
inline uint64_t ExpandedPayloadBytes(uint64_t count, uint32_t sh_degree) {
	return count * 64 + count * ShCoefficientCount(sh_degree) * 16;
}

// A little-endian value at any alignment.
template <typename T> inline T ReadLE(const uint8_t *p) {
	T v;
	std::memcpy(&v, p, sizeof(T));
	return v;
}

// text followed by the decimal index.
inline std::string AtIndex(const char *text, uint64_t index) { return text + std::to_string(index); }

GaussianSplatDataResult ErrorResult(std::string message);

bool ValidateImportOptions(const GaussianSplatImportOptions &options, std::string &message);
// Sets count, source_count and sh_degree; refuses a large source without max_count and an oversized payload.
bool PrepareImport(GaussianSplatData &data, uint32_t source_count, uint32_t sh_degree,
                   const GaussianSplatImportOptions &options, std::string &message);
// base and sh at their final sizes, zero-filled; false when memory runs out.
bool AllocatePayload(GaussianSplatData &data);

// The numeric helpers run once or more per record: inline, so the import loops keep them in registers.

// Logistic sigmoid in double, in two branches so that neither exponential overflows; false unless the float
// is in (0, 1].
inline bool RobustOpacity(float logit, float &out) {
	const double x = logit;
	double value;
	if (x >= 0) {
		value = 1.0 / (1.0 + std::exp(-x));
	} else {
		const double e = std::exp(x);
		value = e / (1.0 + e);
	}
	if (!std::isfinite(value))
		return false;
	const float rounded = float(value);
	if (!(rounded > 0.f && rounded <= 1.f))
		return false;
	out = rounded;
	return true;
}

// in and out are w, x, y, z (any order is kept); the norm and the quotients in double.
inline bool NormalizeQuaternion(const float in[4], float out[4]) {
	const double w = in[0], x = in[1], y = in[2], z = in[3];
	const double norm = std::sqrt(w * w + x * x + y * y + z * z);
	if (!(norm > 0) || !std::isfinite(norm))
		return false;
	const float q[4] = {float(w / norm), float(x / norm), float(y / norm), float(z / norm)};
	if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]) || !std::isfinite(q[3]))
		return false;
	std::memcpy(out, q, sizeof(q));
	return true;
}

// e^exponent in double; false unless it is finite, above 0 and within the float range, and its float above 0.
inline bool ExponentialScale(float exponent, float &out) {
	const double value = std::exp(double(exponent));
	if (!std::isfinite(value) || value <= 0 || value > FloatMax)
		return false;
	const float rounded = float(value);
	if (!std::isfinite(rounded) || rounded <= 0.f)
		return false;
	out = rounded;
	return true;
}

// Optional normalisation against the source box, then ValidateCanonical.
GaussianSplatDataResult FinalizeGaussianSplatImport(GaussianSplatData &&data, const Vec3 &source_min,
                                                    const Vec3 &source_max, bool normalize);
bool ValidateCanonical(const GaussianSplatData &data, std::string &message);
// ok with "OK" and the data when it is canonical, else the failed result with the validation message.
GaussianSplatDataResult ValidatedResult(GaussianSplatData &&data);

// One zlib inflate call with finish semantics over the whole input, window_bits as inflateInit2 takes them.
// The messages name the failures of initialisation (out of memory, other), of inflation (out of memory, any
// result but the stream's end) and of the end call, in that order.
struct InflateMessages {
	const char *init_memory, *init, *memory, *corrupt, *end;
};
bool InflateOnce(int window_bits, const uint8_t *in, size_t in_size, uint8_t *out, size_t out_size,
                 const InflateMessages &messages, size_t &consumed, size_t &produced, std::string &message);

// The whole file in out, refused before any allocation when it is larger than budget.
bool LoadBoundedFile(const char *path, uint64_t budget, Data &out, std::string &message);
using Importer = GaussianSplatDataResult (*)(const Data &, const GaussianSplatImportOptions &);
// LoadBoundedFile with the import budget, then import.
GaussianSplatDataResult ImportFile(const char *path, const GaussianSplatImportOptions &options, Importer import);

// Midpoint subsampling of source_count records down to retained_count: slot j takes source record
// ⌊N (2j + 1) / 2K⌋. Walk the records in order; when Keeps(i), store record i at Slot() and call Advance().
struct MidpointSelection {
	uint64_t source_count, retained_count;
	uint64_t slot = 0, target = 0;

	MidpointSelection(uint64_t n, uint64_t k) : source_count(n), retained_count(k) { Aim(); }
	bool Keeps(uint64_t i) const { return slot < retained_count && i == target; }
	void Advance() {
		++slot;
		Aim();
	}
	void Aim() { target = retained_count ? source_count * (2 * slot + 1) / (2 * retained_count) : 0; }
};

// An axis-aligned box that starts at the first point it sees.
struct BoundsBox {
	Vec3 min{0.f, 0.f, 0.f}, max{0.f, 0.f, 0.f};
	bool empty = true;

	void Add(float x, float y, float z) {
		if (empty) {
			min = max = Vec3(x, y, z);
			empty = false;
			return;
		}
		min.x = x < min.x ? x : min.x;
		min.y = y < min.y ? y : min.y;
		min.z = z < min.z ? z : min.z;
		max.x = x > max.x ? x : max.x;
		max.y = y > max.y ? y : max.y;
		max.z = z > max.z ? z : max.z;
	}
};

// One canonical base record; lanes 7 and 15 keep their zero.
inline void StoreBaseRecord(float *record, const float position[3], float opacity, const float scale[3],
                            const float rotation[4], const float dc[3]) {
	record[0] = position[0], record[1] = position[1], record[2] = position[2];
	record[3] = opacity;
	record[4] = scale[0], record[5] = scale[1], record[6] = scale[2];
	record[8] = rotation[0], record[9] = rotation[1], record[10] = rotation[2], record[11] = rotation[3];
	record[12] = dc[0], record[13] = dc[1], record[14] = dc[2];
}

// After the pass over the records: the retained-count check (failing with count_message), the retained box
// as the bounds, then FinalizeGaussianSplatImport against the source box.
GaussianSplatDataResult FinishImport(GaussianSplatData &&data, const MidpointSelection &pick, const BoundsBox &source,
                                     const BoundsBox &retained, bool normalize, const char *count_message);

// The SPZ rotation: three bytes x, y, z (version 2) or the smallest-three word (version 3, also the quantised
// container's), as w, x, y, z normalised; false when it cannot be normalised.
bool DecodeSPZQuaternion(uint32_t version, const uint8_t *packed, float wxyz[4]);

// Quantised container blocks.
// The raw size of a block of either storage; false on overflow or another storage.
bool QVS2RawBlockSize(uint32_t storage, uint64_t splats, uint64_t coefficients, uint64_t &size);
// Splats first to first + count - 1 of a canonical set into raw, which must hold exactly the block.
bool QVS2EncodeQuantizedBlock(const GaussianSplatData &data, uint32_t first, uint32_t count, uint8_t *raw,
                              size_t raw_size, std::string &message);
// Canonical records into base (count × 16 floats) and sh (count × coefficients × 4, null when none).
bool QVS2DecodeQuantizedBlock(const uint8_t *raw, size_t size, uint32_t count, uint32_t coefficients, float *base,
                              float *sh, std::string &message);
// Raises the error maxima of stats by what decoding splats first to first + count - 1 lost.
void QVS2UpdateStats(const GaussianSplatData &data, uint32_t first, uint32_t count, const float *base,
                     const float *sh, GaussianSplatWriteStats &stats);

} // namespace qv::splat_internal
