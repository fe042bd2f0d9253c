#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/forms.h"
#include "rng/randn.h"
#include "rng/ranmar.h"
#include "testsupport/fakeclock.h"
#include "testsupport/reference.h"

namespace {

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

// The program's generators, in the form of the benchmark's instance.
void BM_Uniforms(benchmark::State& state) {
  ewma::Ranmar gen(ewma::noclock);
  uniforms(state, gen);
}
// Uniforms per second as the normal generator takes them: the generator's
// whole store at a time, as units read in place. BM_Uniforms also times
// their conversion to doubles, which the normal generator never asks for.
void BM_UniformStore(benchmark::State& state) {
  ewma::Ranmar gen(ewma::noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<std::int32_t, ewma::Ranmar::STASH> spare{};
  for (auto _ : state) {
    const int at = gen.draw(spare.data(), ewma::Ranmar::STASH, s1, s2);
    benchmark::DoNotOptimize(at < 0 ? spare.data() : gen.stored(at));
  }
  state.SetItemsProcessed(state.iterations() * ewma::Ranmar::STASH);
}
void BM_UniformsReference(benchmark::State& state) {
  ewma::reference::Ranmar gen;
  uniforms(state, gen);
}
void BM_Deviates(benchmark::State& state) {
  ewma::Randn gen(ewma::noclock);
  deviates(state, gen);
}
void BM_DeviatesReference(benchmark::State& state) {
  ewma::reference::Randn gen;
  deviates(state, gen);
}
const bool uniforms_ = ewma::bench::everyform("BM_Uniforms", BM_Uniforms);
BENCHMARK(BM_UniformsReference);
const bool store_ = ewma::bench::everyform("BM_UniformStore", BM_UniformStore);
const bool deviates_ = ewma::bench::everyform("BM_Deviates", BM_Deviates);
BENCHMARK(BM_DeviatesReference);

}  // namespace
