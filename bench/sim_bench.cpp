#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "bench/forms.h"
#include "grid/grid.h"
#include "rng/randn.h"
#include "sim/runcell.h"
#include "testsupport/fakeclock.h"
#include "testsupport/reference.h"

namespace {

// The grid as the driver walks it, with the program's own code.
std::array<ewma::Tally, ewma::NCELL> owngrid(const ewma::Chart& chart, ewma::Workspace& ws,
                                             std::int32_t seed1, std::int32_t seed2) {
  ewma::Randn gen(ewma::noclock);
  std::array<ewma::Tally, ewma::NCELL> cells{};
  ws.nrefresh = ewma::NMAX;
  ewma::reference::walkgrid(ws.xmean.data(), [&](int cell, std::int32_t tau) {
    ewma::runcell(chart, tau, ws, cells[static_cast<std::size_t>(cell)], gen, seed1, seed2);
  });
  return cells;
}

// The grid by the straightforward form.
std::array<ewma::reference::Tally, ewma::NCELL> refgrid(std::int32_t seed1, std::int32_t seed2) {
  return ewma::reference::rungrid(0.1, 2.814, seed1, seed2).cells;
}

// Trial steps per second, deviates included: one in-control cell of the
// usual chart.
void BM_TrialSteps(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  ws->xmean.fill(0.0);
  ewma::Randn gen(ewma::noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  const ewma::Chart chart = ewma::makechart(0.1, 2.814);
  double steps = 0;
  for (auto _ : state) {
    ewma::Tally tally;
    ewma::runcell(chart, 0, *ws, tally, gen, s1, s2, 1000);
    steps += tally.arl * tally.ndetect;
  }
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}
const bool steps_ = ewma::bench::everyform(
    "BM_TrialSteps", BM_TrialSteps,
    [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });

void BM_TrialStepsReference(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  ws->xmean.fill(0.0);
  ewma::reference::Randn gen;
  std::int32_t s1 = 1802, s2 = 9373;
  double steps = 0;
  for (auto _ : state) {
    ewma::reference::Tally tally;
    ewma::reference::runcell(0.1, 2.814, 0, ws->xmean.data(), ws->znorm.data(), ws->nrefresh, tally,
                             gen, s1, s2, 1000);
    steps += tally.arl * tally.ndetect;
  }
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TrialStepsReference)->Unit(benchmark::kMillisecond);

// The whole grid for lambda = 0.1, L = 2.814, by the program's code at each
// form and by the straightforward form.
void BM_Grid(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  const ewma::Chart chart = ewma::makechart(0.1, 2.814);
  for (auto _ : state) benchmark::DoNotOptimize(owngrid(chart, *ws, 1802, 9373));
}
void BM_GridReference(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(refgrid(1802, 9373));
}
void once3(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
}
const bool grid_ = ewma::bench::everyform("BM_Grid", BM_Grid, once3);
BENCHMARK(BM_GridReference)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Both forms side by side in each repetition, with the same seeds, the
// program in each form; "ratio" is the straightforward form's time over the
// program's, and "same" is 1 when every cell agrees to the bit.
void BM_GridRatio(benchmark::State& state) {
  auto ws = std::make_unique<ewma::Workspace>();
  const ewma::Chart chart = ewma::makechart(0.1, 2.814);
  double own = 0, base = 0, same = 1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto a = owngrid(chart, *ws, 1802, 9373);
    const auto t1 = std::chrono::steady_clock::now();
    const auto b = refgrid(1802, 9373);
    const auto t2 = std::chrono::steady_clock::now();
    own += std::chrono::duration<double>(t1 - t0).count();
    base += std::chrono::duration<double>(t2 - t1).count();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].ndetect != b[i].ndetect || a[i].nfalse != b[i].nfalse || a[i].arl != b[i].arl) {
        same = 0;
      }
    }
  }
  state.counters["own_ms"] = 1e3 * own / static_cast<double>(state.iterations());
  state.counters["reference_ms"] = 1e3 * base / static_cast<double>(state.iterations());
  state.counters["ratio"] = base / own;
  state.counters["same"] = same;
}
const bool ratio_ = ewma::bench::everyform("BM_GridRatio", BM_GridRatio, once3);

}  // namespace
