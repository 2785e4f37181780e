// Benchmarks of an engine path against a plain baseline doing the same work, in the same run.
// Each pair is one benchmark whose iterations run the engine loop and then the baseline loop, so both
// see the same machine state; the fastest pass of each counts, which keeps other load out of the ratio.
// Allocating paths (AddAllocatingPair) instead run a fixed number of passes and count all of them: every pass
// is printed and the ratio is that of the sums, so allocation and release stay in the figure.
// A program registers its pairs with AddPair or AddAllocatingPair and returns RunPairs(argc, argv) from main.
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
	double target; // the largest acceptable engine/baseline time ratio; 0: printed without a target
	double engine_ns = 0, baseline_ns = 0;
	std::vector<double> engine_passes, baseline_passes; // allocating pairs only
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

// engine and baseline are callables without arguments that each do one pass of the work. Gives the registered
// benchmark, for a pair that needs settings of its own (a minimum time).
inline benchmark::internal::Benchmark *AddPair(const std::string &name, double target, std::function<void()> engine,
                                               std::function<void()> baseline) {
	const size_t index = Results().size();
	Results().push_back({name, target, 0, 0, {}, {}});
	return benchmark::RegisterBenchmark(name.c_str(), [index, engine, baseline](benchmark::State &state) {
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

// passes engine passes, each followed by a baseline pass; all of them count. prepare, when given, runs untimed
// before every pass of either side (for work that consumes what it is given).
inline void AddAllocatingPair(const std::string &name, double target, int passes, std::function<void()> engine,
                              std::function<void()> baseline, std::function<void()> prepare = {}) {
	const size_t index = Results().size();
	Results().push_back({name, target, 0, 0, {}, {}});
	benchmark::RegisterBenchmark(name.c_str(),
	                             [index, engine, baseline, prepare](benchmark::State &state) {
		                             std::vector<double> engine_passes, baseline_passes;
		                             for (auto _ : state) {
			                             if (prepare)
				                             prepare();
			                             engine_passes.push_back(TimeNs(engine));
			                             if (prepare)
				                             prepare();
			                             baseline_passes.push_back(TimeNs(baseline));
		                             }
		                             PairResult &result = Results()[index];
		                             result.engine_passes = engine_passes;
		                             result.baseline_passes = baseline_passes;
		                             result.engine_ns = result.baseline_ns = 0;
		                             for (size_t i = 0; i < engine_passes.size(); ++i) {
			                             result.engine_ns += engine_passes[i];
			                             result.baseline_ns += baseline_passes[i];
		                             }
		                             state.counters["engine_ns"] = result.engine_ns / double(engine_passes.size());
		                             state.counters["baseline_ns"] = result.baseline_ns / double(engine_passes.size());
		                             state.counters["ratio"] = result.engine_ns / result.baseline_ns;
	                             })
	    ->Iterations(passes)
	    ->Unit(benchmark::kMillisecond);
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
		if (r.target <= 0) {
			std::printf("%-28s %12.1f %12.1f %8.3f %8s\n", r.name.c_str(), r.engine_ns, r.baseline_ns, ratio, "none");
			continue;
		}
		std::printf("%-28s %12.1f %12.1f %8.3f %8.2f%s\n", r.name.c_str(), r.engine_ns, r.baseline_ns, ratio, r.target,
		            ratio <= r.target ? "" : "  above target");
	}
	for (const PairResult &r : Results()) {
		if (r.engine_passes.empty())
			continue;
		std::printf("\n%s, every pass (ms):\n", r.name.c_str());
		for (size_t i = 0; i < r.engine_passes.size(); ++i)
			std::printf("  pass %2zu  engine %9.2f  baseline %9.2f  ratio %6.3f\n", i + 1, r.engine_passes[i] / 1e6,
			            r.baseline_passes[i] / 1e6, r.engine_passes[i] / r.baseline_passes[i]);
	}
	benchmark::Shutdown();
	return 0;
}

} // namespace qv_bench
