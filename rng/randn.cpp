#include "rng/randn.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ewma {

namespace {

// sqrt(8/e) to eight decimals, as the method's tables give it.
constexpr double SCALE = 1.71552777;
// Quick bounds on -ln u: 1 - u lies below it (accept when h <= 1 - u), and
// 0.259/u + 0.350927217 above it (reject when h exceeds that); the constant
// is -1 - ln 0.259 to nine decimals. Only pairs between the bounds need the
// logarithm.
constexpr double QB = 0.259;
constexpr double QC = 0.350927217;
constexpr double UNIT = 1.0 / 16777216.0;

// The rejection bound needs a division, but h > QB/u + QC is plain to see
// from h*u against QB + QC*u unless the two sides are within a relative
// 1e-12; the rounding of either form is below 1e-15, so outside that band
// both give the same verdict, and inside it the bound is computed as written.
constexpr double WIDE = 1.0 + 1e-12;
constexpr double NARROW = 1.0 - 1e-12;

}  // namespace

Randn::Randn(Clock clock) : uni_(std::move(clock)) {}

// One batch: every pair's candidate and quick tests at once, without
// branches, then the logarithm for the undecided pairs only, then the
// accepted candidates gathered in order.
void Randn::refill(std::int32_t& seed1, std::int32_t& seed2) {
  uni_.units(ubuf_.data(), 100, seed1, seed2);

  // Per pair: the candidate x, h = x^2/4, and what the quick tests say.
  // Flags are held as doubles so that the loop runs in the lanes of its
  // arithmetic, and turned into integers for the counting.
  std::array<double, PAIRS> us, vs, x, h, quick, open, unsure;
  for (int i = 0; i < PAIRS; ++i) {
    us[i] = static_cast<double>(ubuf_[2 * i]) * UNIT;
    vs[i] = static_cast<double>(ubuf_[2 * i + 1]) * UNIT;
  }
  for (int i = 0; i < PAIRS; ++i) {
    // A u of 0 rejects its pair; 1 stands in for it to keep the arithmetic finite.
    const double live = us[i] != 0.0 ? 1.0 : 0.0;
    const double u = us[i] != 0.0 ? us[i] : 1.0;
    const double xi = (vs[i] - 0.5) * SCALE / u;
    const double hi = 0.25 * (xi * xi);
    const double accept = hi <= 1.0 - u ? 1.0 : 0.0;
    const double hu = hi * u;
    const double bu = QB + QC * u;
    const double surely = hu > bu * WIDE ? 1.0 : 0.0;
    const double maybe = hu < bu * NARROW ? 0.0 : 1.0;
    x[i] = xi;
    h[i] = hi;
    us[i] = u;
    quick[i] = live * accept;
    open[i] = live * (1.0 - accept) * (1.0 - surely);
    unsure[i] = maybe * (1.0 - surely);
  }
  std::array<int, PAIRS> take, opened;
  for (int i = 0; i < PAIRS; ++i) take[i] = static_cast<int>(quick[i]);
  int nopen = 0;
  for (int i = 0; i < PAIRS; ++i) {
    opened[nopen] = i;
    nopen += static_cast<int>(open[i]);
  }
  for (int k = 0; k < nopen; ++k) {
    const int i = opened[k];
    if (unsure[i] != 0.0 && h[i] > QB / us[i] + QC) {
      take[i] = 0;
    } else {
      // The exact test, h <= -ln u.
      take[i] = h[i] > -std::log(us[i]) ? 0 : 1;
    }
  }

  int n = 0;
  for (int i = 0; i < PAIRS; ++i) {
    dev_[n] = x[i];
    n += take[i];
  }
  ndev_ = n;
  next_ = 0;
}

void Randn::randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2) {
  while (n > 0) {
    if (next_ == ndev_) refill(seed1, seed2);
    const int take = std::min<std::int32_t>(n, ndev_ - next_);
    std::copy_n(dev_.data() + next_, take, z);
    next_ += take;
    z += take;
    n -= take;
  }
}

}  // namespace ewma
