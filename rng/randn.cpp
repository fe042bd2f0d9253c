#include "rng/randn.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rng/wide.h"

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

// The exact test is settled without the logarithm for most pairs by two
// bounds that hold for every u in (0, 1):
//   2(1 - u)/(1 + u) < -ln u < (1/u - u)/2,
// taken as h(1 + u) against 2(1 - u) and 2hu against 1 - u^2, which need no
// division (1 + u, 1 - u and u^2 are exact for a u of 24 bits). A pair is
// settled only when h clears a bound by a relative 1e-9, far more than the
// rounding here or in the library's logarithm (an ulp), so the verdict is the
// one the logarithm would give; the rest are left to the logarithm.
constexpr double BELOW = 1.0 - 1e-9;
constexpr double ABOVE = 1.0 + 1e-9;

}  // namespace

Randn::Randn(Clock clock) : uni_(std::move(clock)) {}

// A batch is made in stages, each a slice of work: the uniforms, then the
// candidates and quick tests of the pairs a share at a time (whole lanes,
// no branches), then the logarithm for the pairs still undecided and the
// accepted candidates appended in order.
EWMA_WIDE void Randn::slice(std::int32_t& seed1, std::int32_t& seed2) {
  Rows& w = w_;
  if (stage_ == 0) {
    uni_.units(ubuf_.data(), 100, seed1, seed2);
    for (int i = 0; i < PAIRS; ++i) {
      w.u[i] = static_cast<double>(ubuf_[2 * i]) * UNIT;
      w.v[i] = static_cast<double>(ubuf_[2 * i + 1]) * UNIT;
    }
  } else if (stage_ <= SHARES) {
    // A u of 0 makes x infinite or NaN, which fails both quick tests; such a
    // pair is left open and turned down below, before any bound is used.
    const int lo = PAIRS * (stage_ - 1) / SHARES;
    const int hi = PAIRS * stage_ / SHARES;
    for (int i = lo; i < hi; ++i) {
      const double u = w.u[i];
      const double x = (w.v[i] - 0.5) * SCALE / u;
      const double h = 0.25 * (x * x);
      const bool accept = h <= 1.0 - u;
      // The quick rejection: surely, surely not, or too close to tell.
      const double bound = QB + QC * u;
      const bool reject = h * u > bound * WIDE;
      const bool keep = h * u < bound * NARROW;
      // The exact test where the quick rejection surely does not apply.
      const bool below = h * (1.0 + u) < 2.0 * (1.0 - u) * BELOW;
      const bool above = 2.0 * (h * u) > (1.0 - u * u) * ABOVE;
      const bool settled = accept | reject | (keep & (below | above));
      w.x[i] = x;
      w.h[i] = h;
      w.quick[i] = accept | (keep & below) ? 1.0 : 0.0;
      w.open[i] = settled ? 0.0 : 1.0;
    }
  } else {
    gather();
    stage_ = 0;
    return;
  }
  ++stage_;
}

EWMA_WIDE void Randn::gather() {
  Rows& w = w_;
  for (int i = 0; i < PAIRS; ++i) {
    w.take[i] = static_cast<int>(w.quick[i]);
    w.isopen[i] = static_cast<int>(w.open[i]);
  }
  int nopen = 0;
  for (int i = 0; i < PAIRS; ++i) {
    w.opened[nopen] = i;
    nopen += w.isopen[i];
  }
  for (int k = 0; k < nopen; ++k) {
    const int i = w.opened[k];
    const double u = w.u[i];
    const double h = w.h[i];
    if (u == 0.0) {
      w.take[i] = 0;
    } else if (!(h * u < (QB + QC * u) * NARROW) && h > QB / u + QC) {
      // Too close to the rejection bound to tell without it: the bound as written.
      w.take[i] = 0;
    } else {
      // The exact test, h <= -ln u.
      w.take[i] = h > -std::log(u) ? 0 : 1;
    }
  }

  std::uint32_t t = tail_;
  for (int i = 0; i < PAIRS; ++i) {
    ring_[t % RING] = w.x[i];
    t += static_cast<std::uint32_t>(w.take[i]);
  }
  tail_ = t;
}

void Randn::randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2) {
  while (n > 0) {
    // The batch in the making comes next in the stream: finish it first.
    while (head_ == tail_) slice(seed1, seed2);
    const std::uint32_t from = head_ % RING;
    const std::uint32_t ready = std::min(tail_ - head_, RING - from);
    const std::uint32_t take = std::min(static_cast<std::uint32_t>(n), ready);
    std::copy_n(ring_.data() + from, take, z);
    head_ += take;
    z += take;
    n -= static_cast<std::int32_t>(take);
  }
}

}  // namespace ewma
