#ifndef EWMA_BENCH_FORMS_H_
#define EWMA_BENCH_FORMS_H_

// Benchmarks of the generators in each form of the table, named
// NAME/FORM: each instance makes the generators take its form, or is marked
// skipped by the form's name where the processor lacks it.
#include <benchmark/benchmark.h>

#include <string>

#include "rng/form_testing.h"
#include "rng/forms.h"

namespace ewma::bench {

using Setup = void (*)(benchmark::internal::Benchmark*);
inline void plain(benchmark::internal::Benchmark*) {}

// Registers `fn` once per row of the table; `setup` sets each instance up.
inline bool everyform(const char* name, void (*fn)(benchmark::State&), Setup setup = plain) {
  for (const forms::Form* f : forms::table()) {
    const std::string full = std::string(name) + "/" + f->name;
    setup(benchmark::RegisterBenchmark(full.c_str(), [fn, f](benchmark::State& state) {
      if (!forms::supported(*f)) {
        state.SkipWithError((std::string("the processor lacks ") + f->name).c_str());
        return;
      }
      const FormCap cap(f->name);
      state.SetLabel(f->name);
      fn(state);
    }));
  }
  return true;
}

}  // namespace ewma::bench

#endif  // EWMA_BENCH_FORMS_H_
