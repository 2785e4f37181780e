// The import steps shared by every splat importer and the container reader: options, preparation,
// finalisation, canonical validation and the bounded file loader.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/splat/gaussian_splat_internal.h"
#include "foundation/file.h"

namespace qv::splat_internal {

GaussianSplatDataResult ErrorResult(std::string message) {
	GaussianSplatDataResult result;
	result.message = std::move(message);
	return result;
}

bool ValidateImportOptions(const GaussianSplatImportOptions &options, std::string &message) {
	if (options.max_count <= MaxSplats && options.sh_degree <= 3)
		return true;
	message = "Import max-count must be 0 (all source splats) or in 1.." + std::to_string(MaxSplats) +
	          " and SH degree in 0..3";
	return false;
}

// Fixes the counts and checks the memory they imply before anything is allocated. AllocatePayload
// sizes its arrays from the fields set here, so it has to come after.
bool PrepareImport(GaussianSplatData &data, uint32_t source_count, uint32_t sh_degree,
                   const GaussianSplatImportOptions &options, std::string &message) {
	// Splats are dropped only on request: an oversized source is refused unless max_count is set,
	// and ValidateImportOptions keeps that within MaxSplats.
	if (source_count > MaxSplats && options.max_count == 0) {
		message = "Source Gaussian count " + std::to_string(source_count) + " exceeds the supported " +
		          std::to_string(MaxSplats) +
		          "-splat limit; explicitly set max_count (CLI: --max-count) to reduce the input";
		return false;
	}
	// For 1000 source splats, a max_count of 0 or 5000 keeps 1000 and one of 300 keeps 300.
	const uint32_t retained =
	    options.max_count != 0 && options.max_count < source_count ? options.max_count : source_count;
	data.count = retained;
	data.source_count = source_count;
	data.sh_degree = sh_degree;
	// 16 bytes for the four floats of each SH coefficient plus 64 for the 16 floats of the base
	// record, matching AllocatePayload. With 10 coefficients, a million splats would take (160 +
	// 64) × 1,000,000 = 224,000,000 bytes.
	uint64_t per_splat = 0, bytes = 0;
	if (__builtin_mul_overflow(uint64_t(ShCoefficientCount(sh_degree)), uint64_t(16), &per_splat) ||
	    __builtin_add_overflow(per_splat, uint64_t(64), &per_splat) ||
	    __builtin_mul_overflow(per_splat, uint64_t(retained), &bytes)) {
		message = "Retained Gaussian expanded CPU payload length overflow";
		return false;
	}
	if (bytes > PayloadBudget) {
		message = "Retained Gaussian expanded CPU payload requires " + std::to_string(bytes) +
		          " bytes, exceeding the 512 MiB budget; reduce max_count/sh_degree (CLI: --max-count/--sh-degree)";
		return false;
	}
	return true;
}

// The zero fill matters: the reserved lanes of both arrays must be zero to pass ValidateCanonical,
// so an importer can leave them unwritten.
bool AllocatePayload(GaussianSplatData &data) {
	try {
		data.base.assign(size_t(data.count) * 16, 0.f);
		data.sh.assign(size_t(data.count) * ShCoefficientCount(data.sh_degree) * 4, 0.f);
		return true;
	} catch (const std::bad_alloc &) {
		return false;
	}
}

// Scales uniformly so that the longest side of the given box becomes 2, centred on the origin;
// proportions and rotations are unaffected. If the longest side is x from 2 to 6, s is 0.5 and the
// centre 4, so x = 6 becomes 1 and a splat scale of 0.2 becomes 0.1.
static bool Normalize(GaussianSplatData &data, const Vec3 &source_min, const Vec3 &source_max, std::string &message) {
	// Doubles, because the difference of two large floats could overflow in single precision.
	const double lo[3] = {source_min.x, source_min.y, source_min.z};
	const double hi[3] = {source_max.x, source_max.y, source_max.z};
	const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
	if (!std::isfinite(extent) || extent <= 0) {
		message = "Cannot normalize a zero-extent Gaussian asset";
		return false;
	}
	const double s = 2.0 / extent;
	// A positive extent can still be too small: below about 5.9e-39 the quotient exceeds the float
	// range.
	if (!std::isfinite(s) || s <= 0 || s > FloatMax) {
		message = "Normalization scale is not finite/positive";
		return false;
	}
	const double centre[3] = {(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, (lo[2] + hi[2]) * 0.5};
	BoundsBox retained;
	for (uint32_t i = 0; i < data.count; ++i) {
		float *record = &data.base[size_t(i) * 16];
		bool valid = true;
		for (int axis = 0; axis < 3; ++axis) {
			record[axis] = float(s * (double(record[axis]) - centre[axis]));
			record[4 + axis] = float(s * double(record[4 + axis]));
			// Tested after narrowing to float, where a position can overflow to infinity or a tiny
			// positive scale round to zero.
			valid &= std::isfinite(record[axis]) && std::isfinite(record[4 + axis]) && record[4 + axis] > 0.f;
		}
		if (!valid) {
			message = "Normalization produced an invalid position/scale";
			return false;
		}
		retained.Add(record[0], record[1], record[2]);
	}
	// The new bounds come from the positions as stored, not from transforming the old box, since
	// ValidateCanonical compares them with those positions.
	data.normalized = true;
	data.bounds_min = retained.min;
	data.bounds_max = retained.max;
	return true;
}

// Without normalisation the source box is not used, and the bounds already in data must match its
// positions.
GaussianSplatDataResult FinalizeGaussianSplatImport(GaussianSplatData &&data, const Vec3 &source_min,
                                                    const Vec3 &source_max, bool normalize) {
	std::string message;
	if (normalize && !Normalize(data, source_min, source_max, message))
		return ErrorResult(std::move(message));
	return ValidatedResult(std::move(data));
}

GaussianSplatDataResult ValidatedResult(GaussianSplatData &&data) {
	std::string message;
	if (!ValidateCanonical(data, message))
		return ErrorResult(std::move(message));
	GaussianSplatDataResult result;
	result.ok = true;
	result.message = "OK";
	result.data = std::move(data);
	return result;
}

GaussianSplatDataResult FinishImport(GaussianSplatData &&data, const MidpointSelection &pick, const BoundsBox &source,
                                     const BoundsBox &retained, bool normalize, const char *count_message) {
	// A selection that ends short of count would leave zero-filled records at the end; checking
	// here reports the importer's own message instead of a later complaint about scale.
	if (pick.slot != data.count)
		return ErrorResult(count_message);
	data.bounds_min = retained.min;
	data.bounds_max = retained.max;
	return FinalizeGaussianSplatImport(std::move(data), source.min, source.max, normalize);
}

static bool BoundMatches(double computed, double stored) {
	return std::fabs(computed - stored) <= 0.00001 * std::max({1.0, std::fabs(computed), std::fabs(stored)});
}

// The rules of one base record in their order; false with the message of the first that fails.
static bool ValidateRecord(const float *r, uint32_t i, std::string &message) {
	// Lanes 0 to 2 are the position, 3 the opacity, 4 to 6 the scale, 8 to 11 the quaternion as w,
	// x, y, z, and 7 and 15 are reserved. Lanes 12 to 14 have no rule beyond being finite.
	for (int lane = 0; lane < 16; ++lane) {
		if (!std::isfinite(r[lane])) {
			message = AtIndex("Non-finite native base payload at splat ", i);
			return false;
		}
	}
	if (!(r[3] >= 0.f && r[3] <= 1.f)) {
		message = AtIndex("Native opacity outside [0,1] at splat ", i);
		return false;
	}
	if (!(r[4] > 0.f && r[5] > 0.f && r[6] > 0.f)) {
		message = AtIndex("Native scale is not positive at splat ", i);
		return false;
	}
	if (r[7] != 0.f || r[15] != 0.f) {
		message = "Native base reserved lanes must be zero";
		return false;
	}
	const double w = r[8], x = r[9], y = r[10], z = r[11];
	// Accepts lengths from 0.999 to 1.001, leaving room for rounding in the stored floats.
	if (!(std::fabs(std::sqrt(w * w + x * x + y * y + z * z) - 1.0) <= 0.001)) {
		message = AtIndex("Native quaternion is not normalized at splat ", i);
		return false;
	}
	return true;
}

// The same rules without branches, for the common case that every record passes; also the position box.
static bool ValidateBase(const GaussianSplatData &data, BoundsBox &box, std::string &message) {
	for (uint32_t i = 0; i < data.count; ++i) {
		const float *r = &data.base[size_t(i) * 16];
		bool valid = true;
		for (int lane = 0; lane < 16; ++lane)
			valid &= std::isfinite(r[lane]);
		const double w = r[8], x = r[9], y = r[10], z = r[11];
		valid &= (r[3] >= 0.f) & (r[3] <= 1.f) & (r[4] > 0.f) & (r[5] > 0.f) & (r[6] > 0.f) & (r[7] == 0.f) &
		         (r[15] == 0.f) & (std::fabs(std::sqrt(w * w + x * x + y * y + z * z) - 1.0) <= 0.001);
		// ValidateRecord repeats the tests to find the message, so the two sets of rules must be
		// changed together: a rule added only above would make it return true here, ending the
		// loop with the remaining splats unchecked.
		if (!valid)
			return ValidateRecord(r, i, message);
		box.Add(r[0], r[1], r[2]);
	}
	return true;
}

static bool ValidateSh(const GaussianSplatData &data, std::string &message) {
	const size_t groups = data.sh.size() / 4;
	for (size_t g = 0; g < groups; ++g) {
		const float *v = &data.sh[g * 4];
		if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]) && v[3] == 0.f)
			continue;
		// The index reported counts groups of four floats over the whole array, not splats.
		if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !std::isfinite(v[3]))
			message = AtIndex("Non-finite native SH payload at vec4 ", g);
		else
			message = "Native SH reserved lane must be zero";
		return false;
	}
	return true;
}

bool ValidateCanonical(const GaussianSplatData &data, std::string &message) {
	if (data.count < 1 || data.count > MaxSplats) {
		message = "Gaussian count must be in 1.." + std::to_string(MaxSplats);
		return false;
	}
	if (data.source_count < data.count) {
		message = "Gaussian source count is smaller than retained count";
		return false;
	}
	if (data.sh_degree > 3) {
		message = "Gaussian SH degree exceeds 3";
		return false;
	}
	// Must precede the payload checks, which index base by count without testing its size. Count
	// and degree are bounded first, so these products start from limited values.
	if (data.base.size() != size_t(data.count) * 16 ||
	    data.sh.size() != size_t(data.count) * ShCoefficientCount(data.sh_degree) * 4) {
		message = "Gaussian CPU payload sizes disagree with count/SH degree";
		return false;
	}
	const float stored[6] = {data.bounds_min.x, data.bounds_min.y, data.bounds_min.z,
	                         data.bounds_max.x, data.bounds_max.y, data.bounds_max.z};
	for (float v : stored) {
		if (!std::isfinite(v)) {
			message = "Gaussian bounds are invalid";
			return false;
		}
	}
	if (stored[0] > stored[3] || stored[1] > stored[4] || stored[2] > stored[5]) {
		message = "Gaussian bounds are invalid";
		return false;
	}
	// Count is at least 1 here, so the box has received a position by the time it is compared.
	BoundsBox box;
	if (!ValidateBase(data, box, message) || !ValidateSh(data, message))
		return false;
	const float computed[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
	for (int i = 0; i < 6; ++i) {
		if (!BoundMatches(computed[i], stored[i])) {
			message = "Native bounds do not match the position payload";
			return false;
		}
	}
	return true;
}

bool LoadBoundedFile(const char *path, uint64_t budget, Data &out, std::string &message) {
	// Emptied first, so that a failure before the read does not leave the caller with earlier
	// contents.
	out.Free();
	if (!path || !*path) {
		message = "Empty input path";
		return false;
	}
	const File file = Open(path, true);
	if (!IsValid(file)) {
		message = std::string("Cannot open '") + path + "'";
		return false;
	}
	const size_t size = GetSize(file);
	bool ok = false;
	// The size is compared with the budget before the buffer is allocated, so an oversized file
	// costs no memory.
	if (size > budget) {
		message = "Input exceeds the byte budget";
	} else if (!out.Resize(size)) {
		message = "Cannot allocate the bounded input buffer";
	} else if (Read(file, out.GetData(), size) != size) {
		message = "Input changed or was truncated while reading";
	} else {
		ok = true;
	}
	// Every branch after a successful open comes through here, so the file is closed whatever the
	// outcome.
	Close(file);
	if (!ok)
		out.Free();
	return ok;
}

// Inflates one complete stream in a single call, so the output buffer must hold the whole result.
// As in zlib, window_bits also selects the wrapper: negative for raw deflate, 16 added for gzip.
bool InflateOnce(int window_bits, const uint8_t *in, size_t in_size, uint8_t *out, size_t out_size,
                 const InflateMessages &messages, size_t &consumed, size_t &produced, std::string &message) {
	z_stream stream{};
	int status = inflateInit2(&stream, window_bits);
	if (status != Z_OK) {
		message = status == Z_MEM_ERROR ? messages.init_memory : messages.init;
		return false;
	}
	stream.next_in = const_cast<Bytef *>(in);
	// zlib counts these in uInt, so both sizes must fit in that type.
	stream.avail_in = uInt(in_size);
	stream.next_out = out;
	stream.avail_out = uInt(out_size);
	status = inflate(&stream, Z_FINISH);
	// Ended before the status is examined, so that the inflate state is freed on failure too. A
	// failed inflateInit2 returns earlier, with nothing to free.
	const int ended = inflateEnd(&stream);
	// With Z_FINISH anything but Z_STREAM_END means the stream did not complete; a full output
	// buffer or truncated input is reported with the corrupt message.
	if (status != Z_STREAM_END) {
		message = status == Z_MEM_ERROR ? messages.memory : messages.corrupt;
		return false;
	}
	if (ended != Z_OK) {
		message = messages.end;
		return false;
	}
	// May be less than in_size when other bytes follow the stream; that is not an error here, and
	// the caller can tell from this count.
	consumed = stream.total_in;
	produced = stream.total_out;
	return true;
}

GaussianSplatDataResult ImportFile(const char *path, const GaussianSplatImportOptions &options, Importer import) {
	Data bytes;
	std::string message;
	if (!LoadBoundedFile(path, ImportInputBudget, bytes, message))
		return ErrorResult(std::move(message));
	// The bytes are released when this returns, so the importer's result must not point into them.
	return import(bytes, options);
}

} // namespace qv::splat_internal
