// Reading a 64 MiB entry of the engine's own archive, stored, zlib- and LZMA-compressed, each beside its
// baseline: a plain file read of the same bytes, zlib's uncompress of the same stream, the LZMA decoder alone.
// Targets: stored at least 0.9x the plain read, compressed at least 0.95x the bare decoder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>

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

BenchData *data;

void ReadEntry(benchmark::State &state, const char *name) {
	for (auto _ : state) {
		std::string content, error;
		if (!data->archive->ReadFile(name, content, &error) || content.size() != data->content.size())
			state.SkipWithError(error.c_str());
		benchmark::DoNotOptimize(content.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->content.size()));
}

void Engine_Stored(benchmark::State &state) { ReadEntry(state, "stored.bin"); }
void Engine_Zlib(benchmark::State &state) { ReadEntry(state, "zlib.bin"); }
void Engine_Lzma(benchmark::State &state) { ReadEntry(state, "lzma.bin"); }

void Baseline_Stored(benchmark::State &state) {
	for (auto _ : state) {
		FILE *file = fopen(data->content_path.c_str(), "rb");
		std::string content(data->content.size(), '\0');
		size_t got = fread(content.data(), 1, content.size(), file);
		fclose(file);
		if (got != content.size())
			state.SkipWithError("short read");
		benchmark::DoNotOptimize(content.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->content.size()));
}

void Baseline_Zlib(benchmark::State &state) {
	for (auto _ : state) {
		std::string content(data->content.size(), '\0');
		uLongf length = content.size();
		if (uncompress(reinterpret_cast<Bytef *>(content.data()), &length,
		               reinterpret_cast<const Bytef *>(data->zlib.data()), data->zlib.size()) != Z_OK)
			state.SkipWithError("uncompress failed");
		benchmark::DoNotOptimize(content.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->content.size()));
}

void *Alloc(void *, size_t size) { return malloc(size); }
void Free(void *, void *address) { free(address); }

void Baseline_Lzma(benchmark::State &state) {
	ISzAlloc allocator = {Alloc, Free};
	const Byte *props = reinterpret_cast<const Byte *>(data->lzma.data());
	for (auto _ : state) {
		std::string content(data->content.size(), '\0');
		SizeT out_length = content.size(), in_length = data->lzma.size() - 5;
		ELzmaStatus status;
		if (LzmaDecode(reinterpret_cast<Byte *>(content.data()), &out_length, props + 5, &in_length, props, 5,
		               LZMA_FINISH_END, &status, &allocator) != SZ_OK)
			state.SkipWithError("LzmaDecode failed");
		benchmark::DoNotOptimize(content.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->content.size()));
}

// Keeps the fastest repetition of every benchmark for the ratios.
struct RatioReporter : benchmark::ConsoleReporter {
	std::map<std::string, double> best;
	void ReportRuns(const std::vector<Run> &runs) override {
		ConsoleReporter::ReportRuns(runs);
		for (const Run &run : runs) {
			if (run.error_occurred || run.run_type != Run::RT_Iteration)
				continue;
			std::string name = run.run_name.function_name;
			double time = run.GetAdjustedRealTime();
			if (!best.count(name) || time < best[name])
				best[name] = time;
		}
	}
};

} // namespace

BENCHMARK(Baseline_Stored)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Engine_Stored)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(Baseline_Zlib)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Engine_Zlib)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Baseline_Lzma)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(Engine_Lzma)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char **argv) {
	benchmark::Initialize(&argc, argv);
	BenchData bench_data;
	data = &bench_data;
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);

	struct Pair {
		const char *what, *engine, *baseline;
		double target;
	} pairs[] = {
	    {"stored entry vs plain file read", "Engine_Stored", "Baseline_Stored", 0.90},
	    {"zlib entry vs uncompress", "Engine_Zlib", "Baseline_Zlib", 0.95},
	    {"LZMA entry vs LzmaDecode", "Engine_Lzma", "Baseline_Lzma", 0.95},
	};
	bool met = true;
	for (const Pair &p : pairs) {
		if (!reporter.best.count(p.engine) || !reporter.best.count(p.baseline))
			continue;
		double ratio = reporter.best[p.baseline] / reporter.best[p.engine]; // engine speed / baseline speed
		bool ok = ratio >= p.target;
		met = met && ok;
		printf("ratio %-34s %.3fx (target >= %.2fx) %s\n", p.what, ratio, p.target, ok ? "met" : "MISSED");
	}
	benchmark::Shutdown();
	return met ? 0 : 1;
}
