#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "arl/runlength.h"
#include "check/check.h"
#include "design/design.h"
#include "grid/grid.h"

namespace {

// The computed figures of all 63 cells of one chart, lambda = arg / 1000
// with L = 2.814; the time grows as lambda gets small.
void BM_ComputedGrid(benchmark::State& state) {
  const ewma::Model m{.lambda = static_cast<double>(state.range(0)) / 1000.0, .L = 2.814};
  for (auto _ : state) benchmark::DoNotOptimize(ewma::runlengths(m, ewma::DELTAS, ewma::TAUS));
  state.counters["nodes"] = ewma::nodesfor(m);
}
BENCHMARK(BM_ComputedGrid)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ComputedGrid)->Arg(300)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

// One chart of each kind, lambda 0.1, at five shifts it looks for and
// change points 0, 50 and the steady state; the counter is the time
// runlengthseconds expects.
void BM_ChartKind(benchmark::State& state, ewma::Model m) {
  const double sign = m.sides == ewma::Sides::lower ? -1.0 : 1.0;
  std::vector<double> deltas;
  for (double d : {0.0, 0.5, 1.0, 1.5, 2.0}) deltas.push_back(sign * d);
  const std::int32_t taus[] = {0, 50, ewma::STEADY};
  for (auto _ : state) benchmark::DoNotOptimize(ewma::runlengths(m, deltas, taus));
  state.counters["expected_ms"] =
      1e3 * ewma::runlengthseconds(ewma::runlengthwork(m, deltas.size(), taus));
}
BENCHMARK_CAPTURE(BM_ChartKind, two_exact, ewma::Model{.lambda = 0.1, .L = 2.814})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChartKind, two_constant,
                  ewma::Model{.lambda = 0.1, .L = 2.814, .limits = ewma::Limits::constant})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChartKind, upper_exact,
                  ewma::Model{.lambda = 0.1, .L = 2.6, .sides = ewma::Sides::upper})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChartKind, lower_constant,
                  ewma::Model{.lambda = 0.1,
                              .L = 2.6,
                              .limits = ewma::Limits::constant,
                              .sides = ewma::Sides::lower})
    ->Unit(benchmark::kMillisecond);

// ewma-arl-check --computed 0.1 2.814 in-process, table included.
void BM_CheckComputed(benchmark::State& state) {
  const std::vector<std::string> args = {"--computed", "0.1", "2.814"};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(ewma::check::checkmain(args, out, err));
  }
}
BENCHMARK(BM_CheckComputed)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The default design table for an in-control ARL of 500 with one shift:
// L for each of the 11 listed lambdas, and each chart's figures in control
// and at the shift after step 50 and at step 0, without the search.
void BM_DesignTable(benchmark::State& state) {
  const double lambdas[] = {0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1.0};
  const double shifts[] = {1.0};
  for (auto _ : state)
    for (double lambda : lambdas)
      benchmark::DoNotOptimize(ewma::search::design(lambda, 500.0, shifts, 50));
}
BENCHMARK(BM_DesignTable)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The search for the best lambda for that shift, from 0.02 to 1.
void BM_BestLambda(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(ewma::search::bestlambda(500.0, 1.0, 50, 0.02, 1.0));
}
BENCHMARK(BM_BestLambda)->Unit(benchmark::kMillisecond)->Repetitions(5);

// ewma-arl-design --arl0 500 --shift 1 in-process: the table, the search
// and the best chart's row.
void BM_DesignProgram(benchmark::State& state) {
  const std::vector<std::string> args = {"--arl0", "500", "--shift", "1"};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(ewma::design::designmain(args, out, err));
  }
}
BENCHMARK(BM_DesignProgram)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The same with --limits both: each lambda's L and figures for the exact and
// the constant limits, and the best lambda of each.
void BM_DesignBothLimits(benchmark::State& state) {
  const std::vector<std::string> args = {"--arl0", "500", "--shift", "1", "--limits", "both"};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(ewma::design::designmain(args, out, err));
  }
}
BENCHMARK(BM_DesignBothLimits)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The manual's chart evaluated: lambda 0.1, L 2.814 with both limits, five
// shifts, at the start and in the steady state.
void BM_DesignChart(benchmark::State& state) {
  const std::vector<std::string> args = {"--chart", "0.1",         "2.814", "--limits", "both",
                                         "--shift", "0.5,1,2,3,4", "--tau", "0,steady"};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(ewma::design::designmain(args, out, err));
  }
}
BENCHMARK(BM_DesignChart)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
