#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "arl/runlength.h"
#include "check/check.h"

namespace {

constexpr std::array<std::int32_t, 3> TAUS = {0, 25, 50};

std::vector<double> shifts() {
  std::vector<double> d;
  for (int k = 0; k <= 20; ++k) d.push_back(k * 0.125);
  return d;
}

// The computed figures of all 63 cells of one chart, lambda = arg / 1000
// with L = 2.814; the time grows as lambda gets small.
void BM_ComputedGrid(benchmark::State& state) {
  const ewma::Model m{.lambda = static_cast<double>(state.range(0)) / 1000.0, .L = 2.814};
  const std::vector<double> deltas = shifts();
  for (auto _ : state) benchmark::DoNotOptimize(ewma::runlengths(m, deltas, TAUS));
  state.counters["nodes"] = ewma::nodesfor(m);
}
BENCHMARK(BM_ComputedGrid)->Arg(100)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ComputedGrid)->Arg(300)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

// ewma-arl-check --computed 0.1 2.814 in-process, table included.
void BM_CheckComputed(benchmark::State& state) {
  const std::vector<std::string> args = {"--computed", "0.1", "2.814"};
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(ewma::check::checkmain(args, out, err));
  }
}
BENCHMARK(BM_CheckComputed)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
