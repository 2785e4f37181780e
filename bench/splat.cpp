// Splat import of 1,000,000 splats from files written at start-up, each beside a baseline that reads the file
// with one fread and decodes every record at fixed offsets with the same arithmetic (double exponentials,
// the two-branch sigmoid, quaternion normalisation in double, normalisation of the box) but no checks and no
// header parsing. Both allocate their output, so every pass counts. Targets: at most 1.5x.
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
constexpr double Target = 1.5;
constexpr double ShC0 = 0.28209479177387814;

// Deterministic values in [lo, hi).
struct Values {
	uint32_t state = 12345;
	float Next(float lo, float hi) {
		state = state * 1664525u + 1013904223u;
		return lo + (hi - lo) * float(state >> 8) / 16777216.f;
	}
};

struct Files {
	qv_test::TempDir dir;
	std::string ply, splat;
	size_t ply_header = 0;
};
Files *files;

// SH degree 1 with normals: 26 float properties in a trainer's order.
void WritePly(const std::string &path) {
	qv_splat_test::PlyFile layout{qv_splat_test::TrainerProperties(9, true), {}, {}};
	std::string header = layout.Header();
	header.replace(header.find("vertex 0"), 8, "vertex " + std::to_string(Count));
	files->ply_header = header.size();
	std::string bytes = header;
	bytes.reserve(header.size() + size_t(Count) * 26 * 4);
	Values v;
	for (uint32_t i = 0; i < Count; ++i) {
		float record[26];
		for (int a = 0; a < 3; ++a)
			record[a] = v.Next(-50.f, 50.f);
		record[3] = record[4] = 0.f, record[5] = 1.f;
		for (int p = 6; p < 18; ++p)
			record[p] = v.Next(-1.f, 1.f);
		record[18] = v.Next(-6.f, 6.f);
		for (int p = 19; p < 22; ++p)
			record[p] = v.Next(-6.f, 0.f);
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
			r.scale[a] = v.Next(0.001f, 0.5f);
		}
		for (int c = 0; c < 4; ++c) {
			r.rgba[c] = uint8_t(v.Next(0.f, 256.f));
			r.rotation[c] = uint8_t(v.Next(140.f, 256.f));
		}
	}
	qv_test::write_text(path, qv_splat_test::SplatBytes(records));
}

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
	std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
	if (std::fread(bytes.get(), 1, size, file) != size)
		std::exit(1);
	std::fclose(file);
	return bytes;
}

float Sigmoid(float logit) {
	const double x = logit;
	if (x >= 0)
		return float(1.0 / (1.0 + std::exp(-x)));
	const double e = std::exp(x);
	return float(e / (1.0 + e));
}

void NormalizeQuaternion(const float in[4], float *out) {
	const double norm = std::sqrt(double(in[0]) * in[0] + double(in[1]) * in[1] + double(in[2]) * in[2] +
	                              double(in[3]) * in[3]);
	for (int c = 0; c < 4; ++c)
		out[c] = float(in[c] / norm);
}

struct Box {
	float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
	void Add(const float *p) {
		for (int a = 0; a < 3; ++a) {
			lo[a] = std::min(lo[a], p[a]);
			hi[a] = std::max(hi[a], p[a]);
		}
	}
};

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
			base[i + 4 + a] = float(s * base[i + 4 + a]);
		}
}

void BaselinePly() {
	size_t size = 0;
	const auto bytes = ReadWhole(files->ply, size);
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

} // namespace

int main(int argc, char **argv) {
	Files made;
	files = &made;
	made.ply = (made.dir.path / "bench.ply").string();
	made.splat = (made.dir.path / "bench.splat").string();
	WritePly(made.ply);
	WriteSplat(made.splat);

	qv_bench::AddAllocatingPair("PLY import (degree 1)", Target, Passes,
	                            [] { Check(qv::ImportGaussianSplatPLYFromFile(files->ply.c_str(), {0, 1, true})); },
	                            BaselinePly);
	qv_bench::AddAllocatingPair(
	    ".splat import", Target, Passes,
	    [] { Check(qv::ImportGaussianSplatBinaryFromFile(files->splat.c_str(), {0, 0, true})); }, BaselineSplat);
	return qv_bench::RunPairs(argc, argv);
}
