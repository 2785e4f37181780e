// Benchmarks of an engine path against a plain baseline doing the same work, in the same run.
// Each pair is one benchmark whose iterations run the engine loop and then the baseline loop, so both
// see the same machine state; within a repetition the fastest pass of each counts, which keeps other load out
// of the ratio. Allocating paths (AddAllocatingPair) instead run a fixed number of passes and count all of them:
// every pass is printed and a repetition's ratio is that of its sums, so allocation and release stay in the
// figure.
// Every repetition (--benchmark_repetitions, 1 by default) gives one ratio; a pair misses its target only when
// the median of those ratios is above it, so one repetition slowed down by other load does not decide. RunPairs
// then returns 1.
// A program registers its pairs with AddPair or AddAllocatingPair and returns RunPairs(argc, argv) from main.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qv_bench {

// One call of a pair's benchmark: a repetition, or one of the library's runs that size the first repetition.
struct PairRun {
	benchmark::IterationCount iterations;
	double engine_ns, baseline_ns;
	std::vector<double> engine_passes, baseline_passes; // allocating pairs only
};

struct PairResult {
	std::string name;
	double target; // the largest acceptable engine/baseline time ratio; 0: printed without a target
	std::vector<PairRun> runs;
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

// The runs that are repetitions. The library sizes the first repetition with runs of growing iteration counts
// and runs every later one at the count it settled on, so the repetitions are the trailing runs at the last
// run's count (all runs, for a fixed count).
inline std::vector<const PairRun *> Repetitions(const PairResult &r) {
	std::vector<const PairRun *> reps;
	for (auto run = r.runs.rbegin(); run != r.runs.rend() && run->iterations == r.runs.back().iterations; ++run)
		reps.insert(reps.begin(), &*run);
	return reps;
}

inline double Median(std::vector<double> values) {
	std::sort(values.begin(), values.end());
	const size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// engine and baseline are callables without arguments that each do one pass of the work. Gives the registered
// benchmark, for a pair that needs settings of its own (a minimum time).
inline benchmark::internal::Benchmark *AddPair(const std::string &name, double target, std::function<void()> engine,
                                               std::function<void()> baseline) {
	const size_t index = Results().size();
	Results().push_back({name, target, {}});
	return benchmark::RegisterBenchmark(name.c_str(), [index, engine, baseline](benchmark::State &state) {
		double best_engine = 1e300, best_baseline = 1e300;
		for (auto _ : state) {
			best_engine = std::min(best_engine, TimeNs(engine));
			best_baseline = std::min(best_baseline, TimeNs(baseline));
		}
		state.counters["engine_ns"] = best_engine;
		state.counters["baseline_ns"] = best_baseline;
		state.counters["ratio"] = best_engine / best_baseline;
		Results()[index].runs.push_back({state.iterations(), best_engine, best_baseline, {}, {}});
	});
}

// passes engine passes, each followed by a baseline pass; all of them count. prepare, when given, runs untimed
// before every pass of either side (for work that consumes what it is given).
inline void AddAllocatingPair(const std::string &name, double target, int passes, std::function<void()> engine,
                              std::function<void()> baseline, std::function<void()> prepare = {}) {
	const size_t index = Results().size();
	Results().push_back({name, target, {}});
	benchmark::RegisterBenchmark(name.c_str(),
	                             [index, engine, baseline, prepare](benchmark::State &state) {
		                             PairRun run{0, 0, 0, {}, {}};
		                             for (auto _ : state) {
			                             if (prepare)
				                             prepare();
			                             run.engine_passes.push_back(TimeNs(engine));
			                             if (prepare)
				                             prepare();
			                             run.baseline_passes.push_back(TimeNs(baseline));
		                             }
		                             run.iterations = state.iterations();
		                             for (size_t i = 0; i < run.engine_passes.size(); ++i) {
			                             run.engine_ns += run.engine_passes[i];
			                             run.baseline_ns += run.baseline_passes[i];
		                             }
		                             const double passes = double(run.engine_passes.size());
		                             state.counters["engine_ns"] = run.engine_ns / passes;
		                             state.counters["baseline_ns"] = run.baseline_ns / passes;
		                             state.counters["ratio"] = run.engine_ns / run.baseline_ns;
		                             Results()[index].runs.push_back(std::move(run));
	                             })
	    ->Iterations(passes)
	    ->Unit(benchmark::kMillisecond);
}

// Prints every pair: its repetitions, the medians of both sides, the lowest, median and highest ratio and the
// verdict of the median; then every pass of the allocating pairs. 1 when a median is above its target.
inline int RunPairs(int argc, char **argv) {
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	int status = 0;
	std::printf("\n%-36s %4s %14s %14s %8s %8s %8s %8s\n", "pair", "reps", "engine ns", "baseline ns", "lowest",
	            "median", "highest", "target");
	for (const PairResult &r : Results()) {
		const std::vector<const PairRun *> reps = Repetitions(r);
		if (reps.empty())
			continue; // filtered out
		std::vector<double> ratios, engine, baseline;
		for (const PairRun *run : reps) {
			ratios.push_back(run->engine_ns / run->baseline_ns);
			engine.push_back(run->engine_ns);
			baseline.push_back(run->baseline_ns);
		}
		const double median = Median(ratios);
		std::printf("%-36s %4zu %14.1f %14.1f %8.3f %8.3f %8.3f ", r.name.c_str(), reps.size(), Median(engine),
		            Median(baseline), *std::min_element(ratios.begin(), ratios.end()), median,
		            *std::max_element(ratios.begin(), ratios.end()));
		if (r.target <= 0) {
			std::printf("%8s\n", "none");
			continue;
		}
		const bool met = median <= r.target;
		std::printf("%8.2f%s\n", r.target, met ? "" : "  above target");
		if (!met)
			status = 1;
	}
	for (const PairResult &r : Results()) {
		const std::vector<const PairRun *> reps = Repetitions(r);
		if (reps.empty() || reps.front()->engine_passes.empty())
			continue;
		std::printf("\n%s, every pass (ms):\n", r.name.c_str());
		for (size_t k = 0; k < reps.size(); ++k)
			for (size_t i = 0; i < reps[k]->engine_passes.size(); ++i)
				std::printf("  repetition %2zu  pass %2zu  engine %9.2f  baseline %9.2f  ratio %6.3f\n", k + 1, i + 1,
				            reps[k]->engine_passes[i] / 1e6, reps[k]->baseline_passes[i] / 1e6,
				            reps[k]->engine_passes[i] / reps[k]->baseline_passes[i]);
	}
	benchmark::Shutdown();
	return status;
}

} // namespace qv_bench
