#include "rng/randn.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "rng/negln.h"
#include "rng/simd.h"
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

// Whether a pair the bounds left open is accepted: the comparisons as
// written.
bool decide(double u, double h) {
  if (u == 0.0) return false;
  // Too close to the rejection bound to tell without it: the bound as written.
  if (!(h * u < (QB + QC * u) * NARROW) && h > QB / u + QC) return false;
  // The exact test, h <= -ln u.
  return !(h > -std::log(u));
}

}  // namespace

#if defined(__AVX512F__)

namespace {

// One group of eight pairs in lanes: the candidates, u and 4h, and the
// verdicts as bits.
struct Group {
  __m512d x, u, xx;
  unsigned take, open;
};

// With mask registers a group is formed without a branch. Each lane does the
// operations of the row form below where their results are kept, so the
// bits are the same; the bounds decide as there, open pairs left over.
inline Group form(const std::int32_t* units, unsigned used) {
  // Each 64-bit lane holds a pair's u (low half) and v (high half) in units
  // of 2^-24. Placed in the low bits of 2^28 they read as 2^28 + u and
  // 2^28 + v, from which u and v - 0.5 are exact differences.
  const __m512i raw = _mm512_loadu_si512(units);
  const __m512i base = _mm512_set1_epi64(0x41B0000000000000);  // 2^28
  const __m512d u = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_ternarylogic_epi64(
                                      raw, _mm512_set1_epi64(0xffffffff), base, 0xEA)),
                                  _mm512_set1_pd(0x1p28));
  const __m512d vhalf =
      _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(_mm512_srli_epi64(raw, 32), base)),
                    _mm512_set1_pd(0x1p28 + 0.5));
  const __m512d x = _mm512_div_pd(_mm512_mul_pd(vhalf, _mm512_set1_pd(SCALE)), u);
  // The tests on xx = 4h, each scaled by four where that is exact, and the
  // screens with their constants folded (a rounding of 1e-16 against their
  // margins of 1e-12 and 1e-9).
  const __m512d xx = _mm512_mul_pd(x, x);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d rest = _mm512_sub_pd(one, u);  // 1 - u
  const __m512d more = _mm512_add_pd(one, u);  // 1 + u
  const __mmask8 accept =
      _mm512_cmp_pd_mask(xx, _mm512_mul_pd(rest, _mm512_set1_pd(4.0)), _CMP_LE_OQ);
  const __m512d xxu = _mm512_mul_pd(xx, u);
  const __mmask8 reject = _mm512_cmp_pd_mask(
      xxu,
      _mm512_add_pd(_mm512_set1_pd(4 * QB * WIDE), _mm512_mul_pd(_mm512_set1_pd(4 * QC * WIDE), u)),
      _CMP_GT_OQ);
  const __mmask8 keep =
      _mm512_cmp_pd_mask(xxu,
                         _mm512_add_pd(_mm512_set1_pd(4 * QB * NARROW),
                                       _mm512_mul_pd(_mm512_set1_pd(4 * QC * NARROW), u)),
                         _CMP_LT_OQ);
  const __mmask8 below = _mm512_cmp_pd_mask(
      _mm512_mul_pd(xx, more), _mm512_mul_pd(rest, _mm512_set1_pd(8 * BELOW)), _CMP_LT_OQ);
  const __mmask8 above = _mm512_cmp_pd_mask(
      xxu, _mm512_mul_pd(_mm512_mul_pd(rest, more), _mm512_set1_pd(2 * ABOVE)), _CMP_GT_OQ);
  return {x, u, xx, (accept | (keep & below)) & used,
          ~static_cast<unsigned>(accept | reject | (keep & (below | above))) & used};
}

// The lanes of `lanes` whose pairs the comparisons as written accept.
unsigned decided(__m512d u, __m512d h, unsigned lanes) {
  alignas(64) double us[8];
  alignas(64) double hs[8];
  _mm512_store_pd(us, u);
  _mm512_store_pd(hs, h);
  unsigned take = 0;
  for (unsigned m = lanes; m != 0; m &= m - 1) {
    const int k = std::countr_zero(m);
    if (decide(us[k], hs[k])) take |= 1u << k;
  }
  return take;
}

// The open pairs of a batch (about two), packed into the lanes of one
// register as its groups are formed, so the exact test runs on them
// together. What it leaves (a u of 0, a pair too close to the quick
// rejection bound, a near-tie) and the rare ninth open pair go to the
// comparisons as written.
struct Open {
  __m512d u = _mm512_set1_pd(0.5);
  __m512d xx = _mm512_setzero_pd();
  __m512i pair = _mm512_setzero_si512();
  int n = 0;

  // Takes the open lanes of group g; returns its verdicts with those of the
  // open pairs that did not fit decided.
  unsigned add(const Group& f, int g) {
    const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const int more = std::popcount(f.open);
    if (n + more <= 8) [[likely]] {
      // Lanes n.. of the packed registers take the group's open lanes.
      const auto into = static_cast<__mmask8>(((1u << more) - 1) << n);
      const __m512i from = _mm512_sub_epi64(lane, _mm512_set1_epi64(n));
      const auto open = static_cast<__mmask8>(f.open);
      u = _mm512_mask_permutexvar_pd(u, into, from, _mm512_maskz_compress_pd(open, f.u));
      xx = _mm512_mask_permutexvar_pd(xx, into, from, _mm512_maskz_compress_pd(open, f.xx));
      pair = _mm512_mask_permutexvar_epi64(
          pair, into, from,
          _mm512_maskz_compress_epi64(open, _mm512_add_epi64(lane, _mm512_set1_epi64(8 * g))));
      n += more;
      return f.take;
    }
    return f.take | decided(f.u, _mm512_mul_pd(_mm512_set1_pd(0.25), f.xx), f.open);
  }

  // The pairs accepted among them, as bits of the batch, by the lane
  // logarithm: it settles every pair not within a relative 1e-12 of a tie.
  std::uint64_t settle() const {
    constexpr double TIE = 1e-12;
    const auto lanes = static_cast<__mmask8>((1u << n) - 1);
    const __m512d h = _mm512_mul_pd(_mm512_set1_pd(0.25), xx);
    const __m512d bound = _mm512_add_pd(_mm512_set1_pd(QB), _mm512_mul_pd(_mm512_set1_pd(QC), u));
    const __mmask8 keep = _mm512_cmp_pd_mask(
        _mm512_mul_pd(h, u), _mm512_mul_pd(bound, _mm512_set1_pd(NARROW)), _CMP_LT_OQ);
    const __mmask8 ok = lanes & keep & _mm512_cmp_pd_mask(u, _mm512_setzero_pd(), _CMP_NEQ_OQ);
    const __m512d minuslog = negln(u);
    const __mmask8 yes =
        ok & _mm512_cmp_pd_mask(h, _mm512_mul_pd(minuslog, _mm512_set1_pd(1.0 - TIE)), _CMP_LT_OQ);
    const __mmask8 no =
        ok & _mm512_cmp_pd_mask(h, _mm512_mul_pd(minuslog, _mm512_set1_pd(1.0 + TIE)), _CMP_GT_OQ);
    std::uint64_t take =
        _mm512_mask_reduce_or_epi64(yes, _mm512_sllv_epi64(_mm512_set1_epi64(1), pair));
    const unsigned left = lanes & ~static_cast<unsigned>(yes | no);
    if (left != 0) [[unlikely]] {
      alignas(64) std::int64_t pairs[8];
      _mm512_store_si512(pairs, pair);
      for (unsigned m = decided(u, h, left); m != 0; m &= m - 1)
        take |= std::uint64_t{1} << pairs[std::countr_zero(m)];
    }
    return take;
  }
};

}  // namespace

// The batches of a slice side by side, a group of each in turn, so that the
// processor works on them together.
void Randn::candidates() {
  const std::int32_t* units = batchunits();
  Open open[BATCHES];
  std::uint64_t take[BATCHES] = {};
  for (int g = 0; g < GROUPS; ++g) {
    // The last group holds only the pairs up to 49.
    const unsigned used = g + 1 < GROUPS ? 0xffu : (1u << (PAIRS - 8 * g)) - 1;
    for (int b = 0; b < BATCHES; ++b) {
      const Group f = form(units + 100 * b + 16 * g, used);
      _mm512_store_pd(&lanes_.x[static_cast<std::size_t>(8 * (GROUPS * b + g))], f.x);
      take[b] |= std::uint64_t{open[b].add(f, g)} << (8 * g);
    }
  }
  for (int b = 0; b < BATCHES; ++b) lanes_.take[b] = take[b] | open[b].settle();
}

// The accepted candidates packed onto the ring's tail in pair order.
void Randn::gather() {
  Lanes& l = lanes_;
  std::uint32_t t = tail_;
  double* ring = ring_.data();
  for (int b = 0; b < BATCHES; ++b) {
    for (int g = 0; g < GROUPS; ++g) {
      const auto take = static_cast<__mmask8>(l.take[b] >> (8 * g));
      const int n = std::popcount(static_cast<unsigned>(take));
      const std::uint32_t p = t % RING;
      const __m512d x = _mm512_load_pd(&l.x[static_cast<std::size_t>(8 * (GROUPS * b + g))]);
      _mm512_mask_storeu_pd(ring + p, static_cast<__mmask8>((1u << n) - 1),
                            _mm512_maskz_compress_pd(take, x));
      // Lanes past the end of the ring land in its spare slots: move them round.
      if (p + static_cast<std::uint32_t>(n) > RING) std::copy(ring + RING, ring + p + n, ring);
      t += static_cast<std::uint32_t>(n);
    }
  }
  tail_ = t;
}

// The batches are made in stages, each a slice of work: their uniforms,
// their candidates, and the delivery.
void Randn::slice(std::int32_t& seed1, std::int32_t& seed2) {
  if (stage_ == 0) {
    from_ = uni_.draw(ubuf_.data(), 100 * BATCHES, seed1, seed2);
  } else if (stage_ == 1) {
    candidates();
  } else {
    gather();
    stage_ = 0;
    return;
  }
  ++stage_;
}

#else

// A batch is made in stages, each a slice of work: the uniforms, then the
// candidates and quick tests of the pairs a share at a time (whole lanes,
// no branches), then the logarithm for the pairs still undecided and the
// accepted candidates appended in order.
EWMA_WIDE void Randn::slice(std::int32_t& seed1, std::int32_t& seed2) {
  Rows& w = w_;
  if (stage_ == 0) {
    from_ = uni_.draw(ubuf_.data(), 100, seed1, seed2);
    const std::int32_t* units = batchunits();
    for (int i = 0; i < PAIRS; ++i) {
      w.u[i] = static_cast<double>(units[2 * i]) * UNIT;
      w.v[i] = static_cast<double>(units[2 * i + 1]) * UNIT;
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
    w.take[i] = decide(w.u[i], w.h[i]) ? 1 : 0;
  }

  std::uint32_t t = tail_;
  for (int i = 0; i < PAIRS; ++i) {
    ring_[t % RING] = w.x[i];
    t += static_cast<std::uint32_t>(w.take[i]);
  }
  tail_ = t;
}

#endif

Randn::Randn(Clock clock) : uni_(std::move(clock)) {}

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
