#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "rng/randn.h"
#include "rng/ranmar.h"

namespace {

ewma::ClockVals noclock() { return {}; }

void BM_Uniforms(benchmark::State& state) {
  ewma::Ranmar gen(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<double, 100> buf{};
  for (auto _ : state) {
    gen.ranmar(buf.data(), 100, s1, s2);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Uniforms);

void BM_Deviates(benchmark::State& state) {
  ewma::Randn gen(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<double, 1000> buf{};
  for (auto _ : state) {
    gen.randn(buf.data(), 1000, s1, s2);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Deviates);

}  // namespace
