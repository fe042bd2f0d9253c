#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "design/design.h"
#include "phase1/phase1.h"

namespace {

// The chart (0.1, 2.814) built on the mean and sigma of 100 observations:
// its average ARL0, SDARL, CARL0 quantiles and P(CARL0 < 400), for each
// kind of limits; the counter is the time runlengthseconds expects.
void BM_Phase1Chart(benchmark::State& state, ewma::Limits limits) {
  const ewma::search::Kind kind{.limits = limits};
  const ewma::phase1::Sample s{.m = 100};
  for (auto _ : state)
    benchmark::DoNotOptimize(ewma::phase1::evaluate(kind, 0.1, 2.814, s, 400.0, {}));
  state.counters["expected_ms"] =
      1e3 * ewma::runlengthseconds(ewma::phase1::evaluatework(kind, 0.1, 2.814, s, 0));
}
BENCHMARK_CAPTURE(BM_Phase1Chart, exact, ewma::Limits::exact)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Phase1Chart, constant, ewma::Limits::constant)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// ewma-arl-design --arl0 500 --lambda 0.1 --phase1 100 with each criterion,
// in-process, table included.
void BM_Phase1Design(benchmark::State& state, const char* criterion) {
  const std::vector<std::string> args = {"--arl0",   "500", "--lambda",    "0.1",
                                         "--phase1", "100", "--criterion", criterion};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(ewma::design::designmain(args, out, err));
  }
}
BENCHMARK_CAPTURE(BM_Phase1Design, average, "average")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Phase1Design, exceed, "exceed:0.2:0.1")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

}  // namespace
