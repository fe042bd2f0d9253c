#ifndef EWMA_BENCH_LEVELS_H_
#define EWMA_BENCH_LEVELS_H_

// Benchmarks of the generators at each instruction-set level: the argument
// is the level, the label its name.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "rng/level.h"
#include "rng/level_testing.h"

namespace ewma::bench {

inline void everylevel(benchmark::internal::Benchmark* b) {
  b->ArgName("level");
  for (Level l : {Level::base, Level::avx2, Level::avx512}) b->Arg(static_cast<int>(l));
}

// Caps the level for the benchmark, or marks it skipped by the level's name
// where the processor lacks it (then false).
class AtLevel {
 public:
  explicit AtLevel(benchmark::State& state) {
    const auto level = static_cast<Level>(state.range(0));
    if (cpulevel() < level) {
      state.SkipWithError((std::string("the processor lacks ") + levelname(level)).c_str());
      return;
    }
    state.SetLabel(levelname(level));
    cap_.emplace(level);
  }
  explicit operator bool() const { return cap_.has_value(); }

 private:
  std::optional<LevelCap> cap_;
};

}  // namespace ewma::bench

#endif  // EWMA_BENCH_LEVELS_H_
