// The generators' loops in 512-bit lanes and mask registers, for processors
// with AVX-512. Every function here carries the instruction set as an
// attribute, and only those are built for it: what they take from headers is
// built for the baseline (see rows.cpp), so nothing of this file can reach a
// caller on an older processor. No vector is kept on the stack beyond the
// registers' spills, and every load and store is unaligned.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "rng/forms.h"
#include "rng/simd.h"

#if defined(__x86_64__)

namespace ewma::forms {

namespace {

constexpr int PAIRS = Candidates::PAIRS;
constexpr int SLOTS = Candidates::SLOTS;
constexpr int GROUPS = SLOTS / 8;
constexpr int BATCHES = Candidates::BATCHES;

// r in (-CMOD, CMOD) modulo CMOD: the smaller of r and r + CMOD taken
// unsigned.
EWMA_AVX512 inline __m512i wrapc(__m512i r) {
  return _mm512_min_epu32(r, _mm512_add_epi32(r, _mm512_set1_epi32(CMOD)));
}

// -ln u in eight lanes, for the u of the normal generator (multiples of
// 2^-24 in (0, 1)), to within a relative 1e-14 of the library's logarithm:
// close enough to settle the exact test for every pair that is not within
// 1e-12 of a tie, which the library's logarithm then decides. A test checks
// the 1e-14 against the library for every possible u.
//
// u = f * 2^e with f in [0.75, 1.5); ln f = 2 atanh(s) with s = (f-1)/(f+1),
// |s| <= 0.2, by its series up to s^19 (the rest is below 1e-15 of it).
EWMA_AVX512 inline __m512d term(double c0, double c1, __m512d s2) {
  return _mm512_add_pd(_mm512_set1_pd(c0), _mm512_mul_pd(_mm512_set1_pd(c1), s2));
}
EWMA_AVX512 inline __m512d negln(__m512d u) {
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d f = _mm512_getmant_pd(u, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_zero);
  const __m512d e = _mm512_sub_pd(_mm512_getexp_pd(u), _mm512_getexp_pd(f));
  const __m512d s = _mm512_div_pd(_mm512_sub_pd(f, one), _mm512_add_pd(f, one));
  const __m512d s2 = _mm512_mul_pd(s, s);
  // The series in s^2 = z, sum of z^k / (2k+1) for k = 0..9, grouped in
  // powers of z (pairs, then z^2, z^4, z^8) so that its depth is a few
  // operations, not nine.
  const __m512d z2 = _mm512_mul_pd(s2, s2);
  const __m512d z4 = _mm512_mul_pd(z2, z2);
  const __m512d z8 = _mm512_mul_pd(z4, z4);
  const __m512d low =
      _mm512_add_pd(term(1.0, 1.0 / 3, s2), _mm512_mul_pd(term(1.0 / 5, 1.0 / 7, s2), z2));
  const __m512d high =
      _mm512_add_pd(term(1.0 / 9, 1.0 / 11, s2), _mm512_mul_pd(term(1.0 / 13, 1.0 / 15, s2), z2));
  const __m512d p = _mm512_add_pd(_mm512_add_pd(low, _mm512_mul_pd(high, z4)),
                                  _mm512_mul_pd(term(1.0 / 17, 1.0 / 19, s2), z8));
  const __m512d lnf = _mm512_mul_pd(_mm512_mul_pd(s, p), _mm512_set1_pd(2.0));
  const __m512d lnu = _mm512_add_pd(_mm512_mul_pd(e, _mm512_set1_pd(0.6931471805599453)), lnf);
  return _mm512_sub_pd(_mm512_setzero_pd(), lnu);
}

// One group of eight pairs in lanes: the candidates, u and 4h, and the
// verdicts as bits.
struct Group {
  __m512d x, u, xx;
  unsigned take, open;
};

// With mask registers a group is formed without a branch. Each lane does the
// operations of the row form where their results are kept, so the bits are
// the same; the screens decide as there, open pairs left over.
EWMA_AVX512 inline Group formgroup(const std::int32_t* units, unsigned used) {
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

// The lanes of `lanes` whose pairs the verdict as written accepts.
EWMA_AVX512 unsigned decided(__m512d u, __m512d h, unsigned lanes) {
  double us[8];
  double hs[8];
  _mm512_storeu_pd(us, u);
  _mm512_storeu_pd(hs, h);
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
// verdict as written.
struct Open {
  __m512d u, xx;
  __m512i pair;
  int n;
};

EWMA_AVX512 inline void clear(Open& o) {
  o.u = _mm512_set1_pd(0.5);
  o.xx = _mm512_setzero_pd();
  o.pair = _mm512_setzero_si512();
  o.n = 0;
}

// Takes the open lanes of group g; returns its verdicts with those of the
// open pairs that did not fit decided.
EWMA_AVX512 inline unsigned add(Open& o, const Group& f, int g) {
  const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const int more = std::popcount(f.open);
  if (o.n + more <= 8) [[likely]] {
    // Lanes n.. of the packed registers take the group's open lanes.
    const auto into = static_cast<__mmask8>(((1u << more) - 1) << o.n);
    const __m512i from = _mm512_sub_epi64(lane, _mm512_set1_epi64(o.n));
    const auto open = static_cast<__mmask8>(f.open);
    o.u = _mm512_mask_permutexvar_pd(o.u, into, from, _mm512_maskz_compress_pd(open, f.u));
    o.xx = _mm512_mask_permutexvar_pd(o.xx, into, from, _mm512_maskz_compress_pd(open, f.xx));
    o.pair = _mm512_mask_permutexvar_epi64(
        o.pair, into, from,
        _mm512_maskz_compress_epi64(open, _mm512_add_epi64(lane, _mm512_set1_epi64(8 * g))));
    o.n += more;
    return f.take;
  }
  return f.take | decided(f.u, _mm512_mul_pd(_mm512_set1_pd(0.25), f.xx), f.open);
}

// The pairs accepted among them, as bits of the batch, by the lane
// logarithm: it settles every pair not within a relative 1e-12 of a tie.
EWMA_AVX512 inline std::uint64_t settle(const Open& o) {
  constexpr double TIE = 1e-12;
  const auto lanes = static_cast<__mmask8>((1u << o.n) - 1);
  const __m512d h = _mm512_mul_pd(_mm512_set1_pd(0.25), o.xx);
  const __m512d bound = _mm512_add_pd(_mm512_set1_pd(QB), _mm512_mul_pd(_mm512_set1_pd(QC), o.u));
  const __mmask8 keep = _mm512_cmp_pd_mask(
      _mm512_mul_pd(h, o.u), _mm512_mul_pd(bound, _mm512_set1_pd(NARROW)), _CMP_LT_OQ);
  const __mmask8 ok = lanes & keep & _mm512_cmp_pd_mask(o.u, _mm512_setzero_pd(), _CMP_NEQ_OQ);
  const __m512d minuslog = negln(o.u);
  const __mmask8 yes =
      ok & _mm512_cmp_pd_mask(h, _mm512_mul_pd(minuslog, _mm512_set1_pd(1.0 - TIE)), _CMP_LT_OQ);
  const __mmask8 no =
      ok & _mm512_cmp_pd_mask(h, _mm512_mul_pd(minuslog, _mm512_set1_pd(1.0 + TIE)), _CMP_GT_OQ);
  std::uint64_t take =
      _mm512_mask_reduce_or_epi64(yes, _mm512_sllv_epi64(_mm512_set1_epi64(1), o.pair));
  const unsigned left = lanes & ~static_cast<unsigned>(yes | no);
  if (left != 0) [[unlikely]] {
    std::int64_t pairs[8];
    _mm512_storeu_si512(pairs, o.pair);
    for (unsigned m = decided(o.u, h, left); m != 0; m &= m - 1)
      take |= std::uint64_t{1} << pairs[std::countr_zero(m)];
  }
  return take;
}

// The batches side by side, a group of each in turn, so that the processor
// works on them together.
EWMA_AVX512 void form512(const std::int32_t* units, Candidates& c) {
  Open open[BATCHES];
  std::uint64_t take[BATCHES] = {};
  for (Open& o : open) clear(o);
  for (int g = 0; g < GROUPS; ++g) {
    // The last group holds only the pairs up to 49.
    const unsigned used = g + 1 < GROUPS ? 0xffu : (1u << (PAIRS - 8 * g)) - 1;
    for (int b = 0; b < BATCHES; ++b) {
      const Group f = formgroup(units + 100 * b + 16 * g, used);
      _mm512_storeu_pd(&c.x[static_cast<std::size_t>(SLOTS * b + 8 * g)], f.x);
      take[b] |= std::uint64_t{add(open[b], f, g)} << (8 * g);
    }
  }
  for (int b = 0; b < BATCHES; ++b) c.take[static_cast<std::size_t>(b)] = take[b] | settle(open[b]);
}

// The accepted candidates packed onto the ring's tail in pair order.
EWMA_AVX512 std::uint32_t gather512(const Candidates& c, double* ring, std::uint32_t tail) {
  std::uint32_t t = tail;
  for (int b = 0; b < BATCHES; ++b) {
    for (int g = 0; g < GROUPS; ++g) {
      const auto take = static_cast<__mmask8>(c.take[static_cast<std::size_t>(b)] >> (8 * g));
      const int n = std::popcount(static_cast<unsigned>(take));
      const std::uint32_t p = t % Randn::RING;
      const __m512d x = _mm512_loadu_pd(&c.x[static_cast<std::size_t>(SLOTS * b + 8 * g)]);
      _mm512_mask_storeu_pd(ring + p, static_cast<__mmask8>((1u << n) - 1),
                            _mm512_maskz_compress_pd(take, x));
      // Lanes past the end of the ring land in its spare slots: move them round.
      if (p + static_cast<std::uint32_t>(n) > Randn::RING) {
        for (std::uint32_t k = Randn::RING; k < p + static_cast<std::uint32_t>(n); ++k)
          ring[k - Randn::RING] = ring[k];
      }
      t += static_cast<std::uint32_t>(n);
    }
  }
  return t;
}

}  // namespace

// With 16-value lanes the last 112 values of the sequence fit in seven
// registers, r[0] oldest. The next 16 need x(n-97..n-82), which starts in the
// last lane of r[0], and x(n-33..n-18), which starts in the last lane of r[4]
// (97 - 33 is four lanes): both are one lane-shift of a register pair, so the
// sequence runs in registers and is written only as it is delivered.
EWMA_AVX512 void fill512(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  std::int32_t* h = lag + Ranmar::PAD - 15;
  __m512i r0 = _mm512_loadu_si512(h);
  __m512i r1 = _mm512_loadu_si512(h + 16);
  __m512i r2 = _mm512_loadu_si512(h + 32);
  __m512i r3 = _mm512_loadu_si512(h + 48);
  __m512i r4 = _mm512_loadu_si512(h + 64);
  __m512i r5 = _mm512_loadu_si512(h + 80);
  __m512i r6 = _mm512_loadu_si512(h + 96);
  // Modulo 2^24 is the low 24 bits.
  const __m512i low = _mm512_set1_epi32(ONE - 1);
  // The carries of the next 16 values, and their fall over 16 values.
  __m512i c = wrapc(_mm512_sub_epi32(_mm512_set1_epi32(carry), _mm512_loadu_si512(CFALL.data())));
  const __m512i fall16 = _mm512_set1_epi32(CFALL[15]);
  for (int k = 0; k < Ranmar::STASH; k += 16) {
    const __m512i x = _mm512_and_si512(
        _mm512_sub_epi32(_mm512_alignr_epi32(r1, r0, 15), _mm512_alignr_epi32(r5, r4, 15)), low);
    _mm512_storeu_si512(out + k, _mm512_and_si512(_mm512_sub_epi32(x, c), low));
    c = wrapc(_mm512_sub_epi32(c, fall16));
    r0 = r1;
    r1 = r2;
    r2 = r3;
    r3 = r4;
    r4 = r5;
    r5 = r6;
    r6 = x;
  }
  _mm512_storeu_si512(h, r0);
  _mm512_storeu_si512(h + 16, r1);
  _mm512_storeu_si512(h + 32, r2);
  _mm512_storeu_si512(h + 48, r3);
  _mm512_storeu_si512(h + 64, r4);
  _mm512_storeu_si512(h + 80, r5);
  _mm512_storeu_si512(h + 96, r6);
}

const Normal NORMAL512 = {form512, gather512};

EWMA_AVX512 void negln8(const double* u, double* out) {
  _mm512_storeu_pd(out, negln(_mm512_loadu_pd(u)));
}

}  // namespace ewma::forms

#endif
