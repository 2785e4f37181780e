// Splats from headerless 32-byte records: position and linear scale as floats, 8-bit colour, opacity and
// rotation. No header, no higher-order SH.
#include <cmath>

#include "engine/splat/gaussian_splat_internal.h"

namespace qv {
using namespace splat_internal;

// Every record is checked, even one that subsampling will drop, so a bad record fails the import
// whatever max_count is.
GaussianSplatDataResult ImportGaussianSplatBinary(const Data &data, const GaussianSplatImportOptions &options) {
	constexpr size_t RecordSize = 32;
	const uint8_t *bytes = data.GetData();
	const size_t size = data.GetSize();
	if (!bytes || size < RecordSize)
		return ErrorResult("Empty or truncated headerless 32-byte Gaussian .splat input");
	if (size > ImportInputBudget)
		return ErrorResult("Gaussian .splat input exceeds the 1 GiB input budget");
	if (size % RecordSize != 0)
		return ErrorResult("Gaussian .splat input length must be an exact multiple of 32 bytes");
	std::string message;
	GaussianSplatData out;
	// The cast cannot lose bits: 1 GiB holds 33,554,432 records of 32 bytes.
	const uint32_t source_count = uint32_t(size / RecordSize);
	if (!ValidateImportOptions(options, message) || !PrepareImport(out, source_count, 0, options, message))
		return ErrorResult(std::move(message));
	if (!AllocatePayload(out))
		return ErrorResult("Insufficient memory for retained Gaussian payload");

	MidpointSelection pick(source_count, out.count);
	BoundsBox source, retained;
	for (uint32_t i = 0; i < source_count; ++i) {
		const uint8_t *in = bytes + size_t(i) * RecordSize;
		float position[3], scale[3];
		for (int axis = 0; axis < 3; ++axis) {
			position[axis] = ReadLE<float>(in + 4 * axis);
			if (!std::isfinite(position[axis]))
				return ErrorResult(AtIndex("Non-finite .splat position at source record ", i));
			scale[axis] = ReadLE<float>(in + 12 + 4 * axis);
			if (!std::isfinite(scale[axis]) || !(scale[axis] > 0.f))
				return ErrorResult(AtIndex("Invalid positive linear scale at source record ", i));
		}
		// The bytes are w, x, y, z with 128 as zero: 0 gives -1 and 255 gives 0.9921875. The
		// result is rarely of unit length, hence the normalisation; four bytes of 128 have no
		// direction and are refused.
		const float packed[4] = {float((in[28] - 128) / 128.0), float((in[29] - 128) / 128.0),
		                         float((in[30] - 128) / 128.0), float((in[31] - 128) / 128.0)};
		float rotation[4];
		if (!NormalizeQuaternion(packed, rotation))
			return ErrorResult(AtIndex("Zero/invalid packed WXYZ quaternion at source record ", i));
		// Added before the selection test, so this box spans the dropped records too, while
		// retained spans the kept ones.
		source.Add(position[0], position[1], position[2]);
		if (!pick.Keeps(i))
			continue;
		float dc[3];
		// Inverts colour = 0.5 + ShC0 * dc. Byte 0 gives -0.5 / ShC0 and byte 255 gives 0.5 /
		// ShC0.
		for (int c = 0; c < 3; ++c)
			dc[c] = float((in[24 + c] / 255.0 - 0.5) / ShC0);
		// The slot is the index in the output, not in the source, so it may advance only after
		// this store. Opacity is already linear and needs just the division.
		StoreBaseRecord(&out.base[pick.slot * 16], position, float(in[27]) / 255.f, scale, rotation, dc);
		retained.Add(position[0], position[1], position[2]);
		pick.Advance();
	}
	return FinishImport(std::move(out), pick, source, retained, options.normalize,
	                    "Internal midpoint selection did not retain the requested count");
}

GaussianSplatDataResult ImportGaussianSplatBinaryFromFile(const char *path,
                                                          const GaussianSplatImportOptions &options) {
	return ImportFile(path, options, ImportGaussianSplatBinary);
}

} // namespace qv
