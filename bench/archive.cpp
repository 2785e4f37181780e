// Reading a 64 MiB entry of the engine's own archive, stored, zlib- and LZMA-compressed, each beside its
// baseline: a plain file read of the same bytes, zlib's uncompress of the same stream, the LZMA decoder alone.
// Each side makes its own 64 MiB result, so every pass counts. Targets, as time ratios: stored within 1/0.9 of
// the plain read, compressed within 1/0.95 of the bare decoder (at least 0.9x and 0.95x their speed).
#include "bench/paired.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/archive.h"
#include "tests/support/legacy_archive_writer.h"
#include "tests/support/process.h"

extern "C" {
#include <lzma/LzmaDec.h>
}

namespace {

struct BenchData {
	qv_test::TempDir dir;
	std::string content, zlib, lzma;
	std::string content_path, archive_path;
	std::shared_ptr<qv::AssetContainer> archive;

	BenchData() {
		auto made = qv_test::run_process(
		    "/usr/bin/python3",
		    {"python3", QV_SOURCE_DIR "/tests/support/make_archive_fixtures.py", "--bench", dir.path.string()});
		if (made.status != 0) {
			fprintf(stderr, "bench_archive: fixtures failed: %s\n", made.err.c_str());
			exit(1);
		}
		content_path = (dir.path / "bench.bin").string();
		content = qv_test::read_text(content_path);
		zlib = qv_test::read_text(dir.path / "bench.zlib");
		lzma = qv_test::read_text(dir.path / "bench.lzma");

		qv_test::LegacyArchiveWriter writer(16);
		writer.Stored("stored.bin", content);
		writer.Entry("zlib.bin", 1, uint32_t(content.size()), zlib);
		writer.Entry("lzma.bin", 2, uint32_t(content.size()), lzma);
		archive_path = (dir.path / "bench.dran").string();
		qv_test::write_text(archive_path, writer.bytes);

		std::string error;
		if (!qv::GetOrCreateArchiveContainer(archive_path, archive, error)) {
			fprintf(stderr, "bench_archive: %s\n", error.c_str());
			exit(1);
		}
	}
};

// Each pass gives the bytes read; empty when the read failed.
std::string ReadEntry(const BenchData &data, const char *name) {
	std::string content, error;
	if (!data.archive->ReadFile(name, content, &error))
		content.clear();
	return content;
}

std::string ReadPlainFile(const BenchData &data) {
	std::string content(data.content.size(), '\0');
	FILE *file = fopen(data.content_path.c_str(), "rb");
	const size_t got = file ? fread(content.data(), 1, content.size(), file) : 0;
	if (file)
		fclose(file);
	content.resize(got);
	return content;
}

std::string Uncompress(const BenchData &data) {
	std::string content(data.content.size(), '\0');
	uLongf length = content.size();
	if (uncompress(reinterpret_cast<Bytef *>(content.data()), &length,
	               reinterpret_cast<const Bytef *>(data.zlib.data()), data.zlib.size()) != Z_OK)
		length = 0;
	content.resize(length);
	return content;
}

void *Alloc(void *, size_t size) { return malloc(size); }
void Free(void *, void *address) { free(address); }

std::string DecodeLzma(const BenchData &data) {
	ISzAlloc allocator = {Alloc, Free};
	const Byte *props = reinterpret_cast<const Byte *>(data.lzma.data());
	std::string content(data.content.size(), '\0');
	SizeT out_length = content.size(), in_length = data.lzma.size() - 5;
	ELzmaStatus status;
	if (LzmaDecode(reinterpret_cast<Byte *>(content.data()), &out_length, props + 5, &in_length, props, 5,
	               LZMA_FINISH_END, &status, &allocator) != SZ_OK)
		out_length = 0;
	content.resize(out_length);
	return content;
}

} // namespace

int main(int argc, char **argv) {
	const BenchData data;
	const struct {
		const char *name, *entry;
		std::string (*baseline)(const BenchData &);
		double target;
		int passes;
	} pairs[] = {
	    {"stored entry / plain file read", "stored.bin", ReadPlainFile, 1 / 0.90, 10},
	    {"zlib entry / uncompress", "zlib.bin", Uncompress, 1 / 0.95, 5},
	    {"LZMA entry / LzmaDecode", "lzma.bin", DecodeLzma, 1 / 0.95, 3},
	};
	for (const auto &p : pairs) {
		// Both sides once, untimed: the same bytes, or the pair measures other work.
		if (ReadEntry(data, p.entry) != data.content || p.baseline(data) != data.content) {
			fprintf(stderr, "bench_archive: %s: a side did not read the content\n", p.name);
			return 1;
		}
		const char *entry = p.entry;
		const auto baseline = p.baseline;
		qv_bench::AddAllocatingPair(
		    p.name, p.target, p.passes, [&data, entry] { benchmark::DoNotOptimize(ReadEntry(data, entry)); },
		    [&data, baseline] { benchmark::DoNotOptimize(baseline(data)); });
	}
	return qv_bench::RunPairs(argc, argv);
}
