#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/levels.h"
#include "rng/forms.h"
#include "rng/randn.h"
#include "rng/ranmar.h"
#include "testsupport/reference.h"

namespace {

ewma::ClockVals noclock() { return {}; }

// Uniforms per second, in the batches of 100 the normal generator asks for.
template <class Gen>
void uniforms(benchmark::State& state, Gen& gen) {
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<double, 100> buf{};
  for (auto _ : state) {
    gen.ranmar(buf.data(), 100, s1, s2);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

// Deviates per second, in refills of the size a trial of about the in-control
// run length asks for.
template <class Gen>
void deviates(benchmark::State& state, Gen& gen) {
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<double, 500> buf{};
  for (auto _ : state) {
    gen.randn(buf.data(), 500, s1, s2);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}

// The program's generators at the level of the benchmark's argument.
void BM_Uniforms(benchmark::State& state) {
  const ewma::bench::AtLevel at(state);
  if (!at) return;
  ewma::Ranmar gen(noclock);
  uniforms(state, gen);
}
void BM_UniformsReference(benchmark::State& state) {
  ewma::reference::Ranmar gen;
  uniforms(state, gen);
}
void BM_Deviates(benchmark::State& state) {
  const ewma::bench::AtLevel at(state);
  if (!at) return;
  ewma::Randn gen(noclock);
  deviates(state, gen);
}
void BM_DeviatesReference(benchmark::State& state) {
  ewma::reference::Randn gen;
  deviates(state, gen);
}
// The base level's 128-bit form against the row form it took over from,
// stage by stage: a store of uniforms (items are values), and a set of
// batches' pairs taken share by share onto the ring (items are pairs).
void BM_Fill(benchmark::State& state, ewma::forms::Fill fill) {
  std::array<std::int32_t, ewma::Ranmar::LAG> lag{};
  for (int i = 0; i < 97; ++i) lag[static_cast<std::size_t>(ewma::Ranmar::PAD + i)] = 40503 * i;
  std::array<std::int32_t, ewma::Ranmar::STASH + 16> out{};
  for (auto _ : state) {
    fill(lag.data(), 362436, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ewma::Ranmar::STASH);
}
void BM_Share(benchmark::State& state, const ewma::forms::Normal* form) {
  ewma::Ranmar gen(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  constexpr int SETS = 16;  // sets of batches taken in turn, to keep the branches honest
  constexpr int UNITS = 100 * ewma::Batches::BATCHES + 16;
  std::vector<std::int32_t> units(SETS * UNITS);
  for (int i = 0; i < SETS; ++i) gen.units(units.data() + UNITS * i, UNITS - 16, s1, s2);
  ewma::Batches rows{};
  std::vector<double> ring(ewma::Randn::RING + 8);
  std::uint32_t tail = 0;
  int set = 0;
  for (auto _ : state) {
    for (int s = 0; s < ewma::Batches::SHARES; ++s) {
      tail = form->share(units.data() + UNITS * set, ewma::Batches::SHARE * s, rows, ring.data(),
                         tail);
    }
    set = (set + 1) % SETS;
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ewma::Batches::BATCHES * ewma::Batches::PAIRS);
}
BENCHMARK_CAPTURE(BM_Fill, v128, ewma::forms::fillv128);
BENCHMARK_CAPTURE(BM_Fill, rows, ewma::forms::fillbase);
BENCHMARK_CAPTURE(BM_Share, v128, &ewma::forms::NORMALV128);
BENCHMARK_CAPTURE(BM_Share, rows, &ewma::forms::NORMALBASE);

BENCHMARK(BM_Uniforms)->Apply(ewma::bench::everylevel);
BENCHMARK(BM_UniformsReference);
BENCHMARK(BM_Deviates)->Apply(ewma::bench::everylevel);
BENCHMARK(BM_DeviatesReference);

}  // namespace
