#ifndef EWMA_RNG_RANDN_H_
#define EWMA_RNG_RANDN_H_

#include <array>
#include <cstdint>

#include "rng/clock.h"
#include "rng/ranmar.h"

namespace ewma {

// Standard normal deviates by the ratio-of-uniforms method of Kinderman and
// Monahan. Uniforms are drawn in pairs from a private batch of 100 that is
// refilled from the uniform generator it owns; only the pairs (1,2) ..
// (97,98) of a batch are used, the last two values are skipped.
class Randn {
 public:
  explicit Randn(Clock clock);

  // Writes n deviates to z[0..n-1]; nothing at all (no uniform drawn) when
  // n <= 0. The seeds are handed to every refill of the uniform batch.
  void randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2);

  const Ranmar& uniform() const { return uni_; }

 private:
  Ranmar uni_;
  std::array<double, 100> ubuf_{};
  std::int32_t ipos_ = 100;  // 1-based position of the first value of the last pair
};

}  // namespace ewma

#endif  // EWMA_RNG_RANDN_H_
