// Splat import and the splat container over 1,000,000 splats in files written at start-up, each beside a
// baseline that reads the file with one fread and does the same decoding at fixed offsets with the same
// arithmetic, but no checks and no header parsing. Both sides allocate their output, so every pass counts.
//   PLY (SH degree 1 with normals) and .splat, normalised: decode, double exponentials, the two-branch sigmoid,
//   quaternions in double, normalisation of the box. Targets: at most 1.5x.
//   SPZ version 3, SH degree 1: raw inflate, CRC-32, per-point decode. Target: at most 1.6x.
//   Float32 container of SH degree 1: per-block uncompress, CRC-32 and copy. Target: at most 1.15x.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "bench/paired.h"
#include "engine/splat/gaussian_splat.h"
#include "tests/engine/splat/splat_fixtures.h"
#include "tests/support/process.h"

namespace {

constexpr uint32_t Count = 1000000;
constexpr int Passes = 8;
constexpr double Target = 1.5, SpzTarget = 1.6, ContainerTarget = 1.15;
// The constant of the lowest spherical harmonic, 1 / (2 * sqrt(pi)). Dividing by it turns a colour
// offset into a coefficient.
constexpr double ShC0 = 0.28209479177387814;

// Deterministic values in [lo, hi).
struct Values {
	uint32_t state = 12345;
	float Next(float lo, float hi) {
		// A linear congruential step; the unsigned overflow is the intended reduction modulo 2^32.
		state = state * 1664525u + 1013904223u;
		// The top 24 bits fit a float exactly, and dividing by 2^24 gives a fraction below 1. A
		// state of 0x80000000 gives 8388608 / 16777216 = 0.5, the middle of the range.
		return lo + (hi - lo) * float(state >> 8) / 16777216.f;
	}
};

// Paths of the generated inputs. ply_header is the length of the PLY text header, set by WritePly
// so that BaselinePly can skip it without parsing.
struct Files {
	qv_test::TempDir dir;
	std::string ply, splat, spz, container;
	size_t ply_header = 0;
};
// Global because the baselines are passed as plain functions without arguments. It has to be set
// before WritePly, which stores the header length through it.
Files *files;

// SH degree 1 with normals: 26 float properties in a trainer's order.
void WritePly(const std::string &path) {
	qv_splat_test::PlyFile layout{qv_splat_test::TrainerProperties(9, true), {}, {}};
	std::string header = layout.Header();
	// The layout has no records, so its header says 0 vertices. The length is taken after this
	// replacement, which makes the header six characters longer.
	header.replace(header.find("vertex 0"), 8, "vertex " + std::to_string(Count));
	files->ply_header = header.size();
	std::string bytes = header;
	bytes.reserve(header.size() + size_t(Count) * 26 * 4);
	Values v;
	for (uint32_t i = 0; i < Count; ++i) {
		// Order as BaselinePly reads it: position 0 to 2, normal 3 to 5, base colour 6 to 8,
		// higher coefficients 9 to 17, opacity logit 18, log scales 19 to 21, quaternion 22 to 25.
		float record[26];
		for (int a = 0; a < 3; ++a)
			record[a] = v.Next(-50.f, 50.f);
		record[3] = record[4] = 0.f, record[5] = 1.f;
		for (int p = 6; p < 18; ++p)
			record[p] = v.Next(-1.f, 1.f);
		record[18] = v.Next(-6.f, 6.f);
		for (int p = 19; p < 22; ++p)
			record[p] = v.Next(-6.f, 0.f);
		// Starts at 0.1 so the quaternion's length can't come near zero, by which it is later
		// divided.
		for (int p = 22; p < 26; ++p)
			record[p] = v.Next(0.1f, 1.f);
		qv_splat_test::PutBytes(bytes, record, sizeof(record));
	}
	qv_test::write_text(path, bytes);
}

void WriteSplat(const std::string &path) {
	std::vector<qv_splat_test::SplatRecord> records(Count);
	Values v;
	for (auto &r : records) {
		for (int a = 0; a < 3; ++a) {
			r.position[a] = v.Next(-50.f, 50.f);
			// Scales are linear in this format, so the baseline copies them without an
			// exponential.
			r.scale[a] = v.Next(0.001f, 0.5f);
		}
		for (int c = 0; c < 4; ++c) {
			r.rgba[c] = uint8_t(v.Next(0.f, 256.f));
			// Bytes decode as (b - 128) / 128, so 140 gives 0.09375 and the quaternion can't be
			// zero.
			r.rotation[c] = uint8_t(v.Next(140.f, 256.f));
		}
	}
	qv_test::write_text(path, qv_splat_test::SplatBytes(records));
}

// Version 3, SH degree 1, 12 fractional bits; rotations with w largest.
void WriteSpz(const std::string &path) {
	std::string payload = "NGSP";
	qv_splat_test::PutU32(payload, 3);
	qv_splat_test::PutU32(payload, Count);
	payload += {1, 12, 0, 0};
	Values v;
	const size_t start = payload.size();
	// Per splat 9 bytes of position, 1 alpha, 3 colour and 3 scale make 16, then 4 of rotation and
	// 9 of coefficients. The file stores them as separate runs, not splat by splat.
	payload.resize(start + size_t(Count) * (16 + 4 + 9));
	uint8_t *out = reinterpret_cast<uint8_t *>(payload.data()) + start;
	for (size_t b = 0; b < size_t(Count) * 16; ++b) // positions, alphas, colours, scales
		out[b] = uint8_t(v.Next(0.f, 256.f));
	uint8_t *rotations = out + size_t(Count) * 16;
	for (uint32_t i = 0; i < Count; ++i) {
		// The top two bits name w as the omitted component. Values below 300 leave the sign bit,
		// 512, clear and give at most 299 / 511 * 0.7071 = 0.414, so the three squares sum to
		// about 0.51 and w stays the largest.
		const uint32_t word = 3u << 30 | uint32_t(v.Next(0.f, 300.f)) << 20 | uint32_t(v.Next(0.f, 300.f)) << 10 |
		                      uint32_t(v.Next(0.f, 300.f));
		std::memcpy(rotations + 4 * size_t(i), &word, 4);
	}
	for (size_t b = 0; b < size_t(Count) * 9; ++b)
		rotations[size_t(Count) * 4 + b] = uint8_t(v.Next(64.f, 192.f));
	qv_test::write_text(path, qv_splat_test::Gzip(payload));
}

void WriteContainer(const std::string &path) {
	// Made from the PLY file, so WritePly must have run before.
	const auto imported = qv::ImportGaussianSplatPLYFromFile(files->ply.c_str(), {0, 1, true});
	std::string error;
	if (!imported.ok || !qv::WriteGaussianSplatDataToFile(imported.data, path.c_str(), &error, {qv::GSS_Float32})) {
		std::fprintf(stderr, "bench_splat: cannot write the container: %s%s\n", imported.message.c_str(),
		             error.c_str());
		std::exit(1);
	}
}

// Ends the program on a failed or incomplete import, whose time would mean nothing.
void Check(const qv::GaussianSplatDataResult &r) {
	if (!r.ok || r.data.count != Count) {
		std::fprintf(stderr, "bench_splat: import failed: %s\n", r.message.c_str());
		std::exit(1);
	}
	benchmark::DoNotOptimize(r.data.base.data());
}

std::unique_ptr<uint8_t[]> ReadWhole(const std::string &path, size_t &size) {
	FILE *file = std::fopen(path.c_str(), "rb");
	std::fseek(file, 0, SEEK_END);
	size = size_t(std::ftell(file));
	std::fseek(file, 0, SEEK_SET);
	// Plain new leaves the bytes uninitialised, where make_unique would first fill them with
	// zeros.
	std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
	if (std::fread(bytes.get(), 1, size, file) != size)
		std::exit(1);
	std::fclose(file);
	return bytes;
}

// Both branches call exp with an argument of at most zero, so it can't overflow. A logit of 0
// gives 0.5.
float Sigmoid(float logit) {
	const double x = logit;
	if (x >= 0)
		return float(1.0 / (1.0 + std::exp(-x)));
	const double e = std::exp(x);
	return float(e / (1.0 + e));
}

// Needs a quaternion of nonzero length; the generated inputs take care of that.
void NormalizeQuaternion(const float in[4], float *out) {
	const double norm = std::sqrt(double(in[0]) * in[0] + double(in[1]) * in[1] + double(in[2]) * in[2] +
	                              double(in[3]) * in[3]);
	for (int c = 0; c < 4; ++c)
		out[c] = float(in[c] / norm);
}

// Starts inside out, so the first point sets both bounds.
struct Box {
	float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
	void Add(const float *p) {
		for (int a = 0; a < 3; ++a) {
			lo[a] = std::min(lo[a], p[a]);
			hi[a] = std::max(hi[a], p[a]);
		}
	}
};

// Scales uniformly so that the longest side becomes 2 and the centre moves to the origin. A side
// from -50 to 50 gives s = 0.02, and 50 lands on 1. The longest side must not be zero. It runs
// after the decoding loop because it needs the finished box.
void Normalize(std::vector<float> &base, const Box &box) {
	const double extent = std::max({double(box.hi[0]) - box.lo[0], double(box.hi[1]) - box.lo[1],
	                                double(box.hi[2]) - box.lo[2]});
	const double s = 2.0 / extent;
	double centre[3];
	for (int a = 0; a < 3; ++a)
		centre[a] = (double(box.lo[a]) + box.hi[a]) * 0.5;
	for (size_t i = 0; i < base.size(); i += 16)
		for (int a = 0; a < 3; ++a) {
			base[i + a] = float(s * (base[i + a] - centre[a]));
			// The splat's own scale follows the factor but not the shift.
			base[i + 4 + a] = float(s * base[i + 4 + a]);
		}
}

void BaselinePly() {
	size_t size = 0;
	const auto bytes = ReadWhole(files->ply, size);
	// 16 floats per splat: position, opacity at 3, scale from 4, quaternion from 8, colour from
	// 12. Each of the three coefficients takes four floats, of which the last stays zero.
	std::vector<float> base(size_t(Count) * 16, 0.f), sh(size_t(Count) * 3 * 4, 0.f);
	Box box;
	for (uint32_t i = 0; i < Count; ++i) {
		float v[26];
		std::memcpy(v, bytes.get() + files->ply_header + size_t(i) * 104, 104);
		float *out = &base[size_t(i) * 16];
		out[0] = v[0], out[1] = v[1], out[2] = v[2];
		out[3] = Sigmoid(v[18]);
		for (int a = 0; a < 3; ++a)
			out[4 + a] = float(std::exp(double(v[19 + a])));
		NormalizeQuaternion(v + 22, out + 8);
		out[12] = v[6], out[13] = v[7], out[14] = v[8];
		float *coefficients = &sh[size_t(i) * 12];
		// The file groups by channel, the output by coefficient. For k = 1 and c = 2, v[16] goes
		// to coefficients[6].
		for (int k = 0; k < 3; ++k)
			for (int c = 0; c < 3; ++c)
				coefficients[k * 4 + c] = v[9 + c * 3 + k];
		box.Add(out);
	}
	Normalize(base, box);
	benchmark::DoNotOptimize(base.data());
	benchmark::DoNotOptimize(sh.data());
}

void BaselineSplat() {
	size_t size = 0;
	const auto bytes = ReadWhole(files->splat, size);
	std::vector<float> base(size_t(Count) * 16, 0.f);
	Box box;
	for (uint32_t i = 0; i < Count; ++i) {
		const uint8_t *in = bytes.get() + size_t(i) * 32;
		float *out = &base[size_t(i) * 16];
		std::memcpy(out, in, 12);
		std::memcpy(out + 4, in + 12, 12);
		out[3] = float(in[27]) / 255.f;
		// The byte is promoted to int before the subtraction, so values below 128 come out
		// negative.
		const float packed[4] = {float((in[28] - 128) / 128.0), float((in[29] - 128) / 128.0),
		                         float((in[30] - 128) / 128.0), float((in[31] - 128) / 128.0)};
		NormalizeQuaternion(packed, out + 8);
		for (int c = 0; c < 3; ++c)
			out[12 + c] = float((in[24 + c] / 255.0 - 0.5) / ShC0);
		box.Add(out);
	}
	Normalize(base, box);
	benchmark::DoNotOptimize(base.data());
}

void BaselineSpz() {
	size_t size = 0;
	const auto bytes = ReadWhole(files->spz, size);
	// A gzip stream ends with its uncompressed size, which lets the output be allocated in one
	// piece.
	uint32_t isize;
	std::memcpy(&isize, bytes.get() + size - 4, 4);
	std::unique_ptr<uint8_t[]> payload(new uint8_t[isize]);
	z_stream stream{};
	// Negative window bits select raw deflate, so zlib neither expects a header nor computes a
	// checksum itself. The 10 header bytes and the 8 trailer bytes are left out by hand below.
	inflateInit2(&stream, -15);
	stream.next_in = bytes.get() + 10;
	stream.avail_in = uInt(size - 18);
	stream.next_out = payload.get();
	stream.avail_out = isize;
	inflate(&stream, Z_FINISH);
	inflateEnd(&stream);
	benchmark::DoNotOptimize(crc32_z(0, payload.get(), isize));

	std::vector<float> base(size_t(Count) * 16, 0.f), sh(size_t(Count) * 3 * 4, 0.f);
	const size_t n = Count;
	const uint8_t *positions = payload.get() + 16, *alphas = positions + 9 * n, *colors = alphas + n,
	              *scales = colors + 3 * n, *rotations = scales + 3 * n, *coefficients = rotations + 4 * n;
	for (size_t i = 0; i < n; ++i) {
		float *out = &base[i * 16];
		for (int a = 0; a < 3; ++a) {
			const uint8_t *p = positions + 9 * i + 3 * a;
			int32_t fixed = int32_t(p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
			// Extends the sign of the 24-bit number: with bit 23 set this subtracts 2^24, so
			// 0xFFFFFF becomes -1, or -1/4096 after scaling.
			fixed -= (fixed & 0x800000) << 1;
			out[a] = float(fixed) * (1.f / 4096.f);
			out[4 + a] = float(std::exp(double(float(scales[3 * i + a]) * 0.0625f - 10.f)));
			out[12 + a] = float((colors[3 * i + a] / 255.0 - 0.5) / 0.15);
		}
		out[3] = float(alphas[i]) / 255.f;
		uint32_t word;
		std::memcpy(&word, rotations + 4 * i, 4);
		const uint32_t largest = word >> 30;
		float xyzw[4], sum = 0.f;
		// The lowest 10 bits belong to the last stored component, so the loop runs downwards. The
		// omitted one takes no bits, hence no shift before the continue. With w omitted, z comes
		// first.
		for (int c = 3; c >= 0; --c) {
			if (uint32_t(c) == largest)
				continue;
			// Nine bits of magnitude span 0 to 1/sqrt(2), the most a component can have when
			// another is at least as large.
			const float m = float(word & 511) * 0.70710677f / 511.f;
			xyzw[c] = (word & 512) ? -m : m;
			sum += xyzw[c] * xyzw[c];
			word >>= 10;
		}
		// Recovered from unit length, which needs a sum of at most 1.
		xyzw[largest] = std::sqrt(1.f - sum);
		const float wxyz[4] = {xyzw[3], xyzw[0], xyzw[1], xyzw[2]};
		NormalizeQuaternion(wxyz, out + 8);
		for (int k = 0; k < 3; ++k)
			for (int c = 0; c < 3; ++c)
				sh[i * 12 + k * 4 + c] = (float(coefficients[9 * i + 3 * k + c]) - 128.f) / 128.f;
	}
	benchmark::DoNotOptimize(base.data());
	benchmark::DoNotOptimize(sh.data());
}

void BaselineContainer() {
	size_t size = 0;
	const auto bytes = ReadWhole(files->container, size);
	uint32_t blocks;
	std::memcpy(&blocks, bytes.get() + 48, 4);
	std::vector<float> base(size_t(Count) * 16, 0.f), sh(size_t(Count) * 3 * 4, 0.f);
	std::vector<uint8_t> raw;
	// Table entries of 32 bytes start at byte 128 and give the offset, both sizes and the splat
	// count of a block.
	for (uint32_t k = 0; k < blocks; ++k) {
		const uint8_t *entry = bytes.get() + 128 + 32 * size_t(k);
		uint64_t offset;
		uint32_t compressed, raw_size, splats;
		std::memcpy(&offset, entry, 8);
		std::memcpy(&compressed, entry + 8, 4);
		std::memcpy(&raw_size, entry + 12, 4);
		std::memcpy(&splats, entry + 16, 4);
		raw.resize(raw_size);
		// Capacity on entry, bytes written on return.
		uLongf produced = raw_size;
		uncompress(raw.data(), &produced, bytes.get() + offset, compressed);
		benchmark::DoNotOptimize(crc32_z(0, raw.data(), raw_size));
		// Block k begins at splat 256 * k, so blocks before the last must be full. The 64 bytes
		// per splat of base data come first, then 48 per splat of coefficients. A million splats
		// make 3906 full blocks and one of 64.
		std::memcpy(&base[size_t(k) * 256 * 16], raw.data(), size_t(splats) * 64);
		std::memcpy(&sh[size_t(k) * 256 * 12], raw.data() + size_t(splats) * 64, size_t(splats) * 48);
	}
	benchmark::DoNotOptimize(base.data());
	benchmark::DoNotOptimize(sh.data());
}

} // namespace

int main(int argc, char **argv) {
	// Has to outlive RunPairs, as the timed functions reach the paths through the global pointer.
	Files made;
	files = &made;
	made.ply = (made.dir.path / "bench.ply").string();
	made.splat = (made.dir.path / "bench.splat").string();
	made.spz = (made.dir.path / "bench.spz").string();
	made.container = (made.dir.path / "bench.qvs").string();
	WritePly(made.ply);
	WriteSplat(made.splat);
	WriteSpz(made.spz);
	WriteContainer(made.container);

	qv_bench::AddAllocatingPair("PLY import (degree 1)", Target, Passes,
	                            [] { Check(qv::ImportGaussianSplatPLYFromFile(files->ply.c_str(), {0, 1, true})); },
	                            BaselinePly);
	qv_bench::AddAllocatingPair(
	    ".splat import", Target, Passes,
	    [] { Check(qv::ImportGaussianSplatBinaryFromFile(files->splat.c_str(), {0, 0, true})); }, BaselineSplat);
	// Imported without normalising, so BaselineSpz keeps no box and skips Normalize.
	qv_bench::AddAllocatingPair(
	    "SPZ import (v3, degree 1)", SpzTarget, Passes,
	    [] { Check(qv::ImportGaussianSplatSPZFromFile(files->spz.c_str(), {0, 1, false})); }, BaselineSpz);
	qv_bench::AddAllocatingPair(
	    "Container read (float32)", ContainerTarget, Passes,
	    [] { Check(qv::ReadGaussianSplatDataFromFile(files->container.c_str())); }, BaselineContainer);
	return qv_bench::RunPairs(argc, argv);
}
