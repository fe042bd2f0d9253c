#include "rng/randn.h"

#include <cmath>
#include <utility>

namespace ewma {

namespace {

// sqrt(8/e) to eight decimals, as the method's tables give it.
constexpr double SCALE = 1.71552777;
// Quick bounds on -ln u: 1 - u below it (accept), 0.259/u + 0.350927217
// above it (reject); the constant is -1 - ln 0.259 to nine decimals.
constexpr double QB = 0.259;
constexpr double QC = 0.350927217;

}  // namespace

Randn::Randn(Clock clock) : uni_(std::move(clock)) {}

void Randn::randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2) {
  for (std::int32_t i = 0; i < n; ++i) {
    for (;;) {
      ipos_ = ipos_ + 2;
      if (ipos_ > 97) {
        uni_.ranmar(ubuf_.data(), 100, seed1, seed2);
        ipos_ = 1;
      }
      const double u = ubuf_[ipos_ - 1];
      const double v = ubuf_[ipos_];
      if (u == 0.0) continue;
      const double x = (v - 0.5) * SCALE / u;
      const double h = 0.25 * (x * x);
      z[i] = x;
      if (h <= 1.0 - u) break;
      if (h > QB / u + QC) continue;
      if (h > -std::log(u)) continue;
      break;
    }
  }
}

}  // namespace ewma
