#ifndef EWMA_RNG_RANMAR_H_
#define EWMA_RNG_RANMAR_H_

#include <array>
#include <cstdint>

#include "rng/clock.h"

namespace ewma {

// Marsaglia-Zaman universal generator (RANMAR): a lagged-Fibonacci sequence
// modulo 1 with lags 97 and 33, combined by subtraction modulo 1 with an
// arithmetic sequence modulo 16777213/16777216. Every value is a multiple of
// 2^-24 in [0, 1 - 2^-24].
//
// The state is set up on the first call from seed1 and seed2; when both are
// 0 they are first derived from the clock (read then, and only then) and
// written back. Later calls neither read nor write the seeds. There is no
// reset: a fresh stream is a fresh object.
class Ranmar {
 public:
  explicit Ranmar(Clock clock);

  // Writes the next `count` values of the stream to vec[0..count-1]
  // (nothing when count <= 0, but the first call still sets up).
  void ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2);

  bool ready() const { return ready_; }

 private:
  void setup(std::int32_t& seed1, std::int32_t& seed2);

  Clock clock_;
  std::array<double, 97> utab_{};  // utab_[k-1] holds entry k
  std::int32_t ilag_ = 97;
  std::int32_t jlag_ = 33;
  double carry_ = 0.0;
  double cstep_ = 0.0;
  double cmod_ = 0.0;
  bool ready_ = false;
};

// Seeds from the eight clock values: each positive value v, in order, maps
// seed1 -> (seed1*3089 + v) mod 31327 and seed2 -> (seed2*3089 + v) mod 30071,
// starting from 1 and 1; values not positive are skipped.
void clockseeds(const ClockVals& vals, std::int32_t& seed1, std::int32_t& seed2);

}  // namespace ewma

#endif  // EWMA_RNG_RANMAR_H_
