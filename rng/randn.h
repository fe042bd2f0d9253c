#ifndef EWMA_RNG_RANDN_H_
#define EWMA_RNG_RANDN_H_

#include <array>
#include <cstdint>

#include "rng/clock.h"
#include "rng/ranmar.h"

namespace ewma {

// Standard normal deviates by the ratio-of-uniforms method of Kinderman and
// Monahan. Uniforms come in batches of 100 from the uniform generator this
// object owns; a batch gives the pairs (1,2), (3,4) .. (97,98), and its last
// two values are skipped. Each pair yields one candidate, accepted or not, and
// the deviates are the accepted candidates in pair order, so the stream does
// not depend on how it is cut into calls.
class Randn {
 public:
  explicit Randn(Clock clock);

  // Writes n deviates to z[0..n-1]; nothing at all (no uniform drawn) when
  // n <= 0. The seeds are handed to every refill of the uniform batch.
  void randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2);

  const Ranmar& uniform() const { return uni_; }

  static constexpr int PAIRS = 49;  // pairs used of a batch of 100 uniforms

 private:
  void refill(std::int32_t& seed1, std::int32_t& seed2);

  Ranmar uni_;
  std::array<std::int32_t, 100> ubuf_{};  // the latest batch, in units of 2^-24
  // The accepted deviates of the latest batch; dev_[next_..ndev_-1] are
  // still to be delivered.
  std::array<double, PAIRS> dev_{};
  int ndev_ = 0;
  int next_ = 0;
};

}  // namespace ewma

#endif  // EWMA_RNG_RANDN_H_
