// Benchmarks of an engine path against a plain baseline doing the same work, in the same run.
// Each pair is one benchmark whose iterations run the engine loop and then the baseline loop, so both
// see the same machine state; the fastest pass of each counts, which keeps other load out of the ratio.
// A program registers its pairs with AddPair and returns RunPairs(argc, argv) from main.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qv_bench {

struct PairResult {
	std::string name;
	double target; // the largest acceptable engine/baseline time ratio
	double engine_ns = 0, baseline_ns = 0;
};

inline std::vector<PairResult> &Results() {
	static std::vector<PairResult> results;
	return results;
}

inline double TimeNs(const std::function<void()> &loop) {
	const auto start = std::chrono::steady_clock::now();
	loop();
	benchmark::ClobberMemory();
	return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// engine and baseline are callables without arguments that each do one pass of the work.
inline void AddPair(const std::string &name, double target, std::function<void()> engine,
                    std::function<void()> baseline) {
	const size_t index = Results().size();
	Results().push_back({name, target});
	benchmark::RegisterBenchmark(name.c_str(), [index, engine, baseline](benchmark::State &state) {
		double best_engine = 1e300, best_baseline = 1e300;
		for (auto _ : state) {
			best_engine = std::min(best_engine, TimeNs(engine));
			best_baseline = std::min(best_baseline, TimeNs(baseline));
		}
		state.counters["engine_ns"] = best_engine;
		state.counters["baseline_ns"] = best_baseline;
		state.counters["ratio"] = best_engine / best_baseline;
		PairResult &result = Results()[index];
		result.engine_ns = best_engine;
		result.baseline_ns = best_baseline;
	});
}

inline int RunPairs(int argc, char **argv) {
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	std::printf("\n%-28s %12s %12s %8s %8s\n", "pair", "engine ns", "baseline ns", "ratio", "target");
	for (const PairResult &r : Results()) {
		if (r.baseline_ns <= 0)
			continue; // filtered out
		const double ratio = r.engine_ns / r.baseline_ns;
		std::printf("%-28s %12.1f %12.1f %8.3f %8.2f%s\n", r.name.c_str(), r.engine_ns, r.baseline_ns, ratio, r.target,
		            ratio <= r.target ? "" : "  above target");
	}
	benchmark::Shutdown();
	return 0;
}

} // namespace qv_bench
