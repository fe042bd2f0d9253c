// The avx512 form: the generators' loops in 512-bit lanes and mask
// registers, for processors with AVX-512. Every function here carries the
// instruction set as an attribute, and only those are built for it: what they
// take from headers is built for the baseline (see base.cpp), so nothing of
// this file can reach a caller on an older processor. No vector is kept on the stack beyond the
// registers' spills, and every load and store is unaligned.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "rng/forms.h"
#include "rng/forms_testing.h"
#include "rng/simd.h"

#if defined(__x86_64__)

namespace ewma::forms {

namespace {

static_assert(Batches::SHARE % 16 == 0, "a share is whole groups of 16 pairs");

// r in (-CMOD, CMOD) modulo CMOD: the smaller of r and r + CMOD taken
// unsigned.
EWMA_AVX512 inline __m512i wrapc(__m512i r) {
  return _mm512_min_epu32(r, _mm512_add_epi32(r, _mm512_set1_epi32(CMOD)));
}

// The lane forms' -ln u times 4 (verdict.h), in 16 lanes.
EWMA_AVX512 inline __m512 neglnf4(__m512i k) {
  const __m512i offset = _mm512_set1_epi32(LNOFFSET);
  const __m512i ix = _mm512_sub_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(k)), offset);
  const __m512 e =
      _mm512_cvtepi32_ps(_mm512_sub_epi32(_mm512_set1_epi32(24), _mm512_srai_epi32(ix, 23)));
  const __m512 f = _mm512_sub_ps(_mm512_castsi512_ps(_mm512_add_epi32(
                                     _mm512_and_si512(ix, _mm512_set1_epi32(0x7FFFFF)), offset)),
                                 _mm512_set1_ps(1.0f));
  __m512 r = _mm512_sub_ps(_mm512_mul_ps(f, _mm512_set1_ps(LNPOLY[0])), _mm512_set1_ps(LNPOLY[1]));
  r = _mm512_add_ps(_mm512_mul_ps(r, f), _mm512_set1_ps(LNPOLY[2]));
  r = _mm512_sub_ps(_mm512_mul_ps(r, f), _mm512_set1_ps(LNPOLY[3]));
  r = _mm512_add_ps(_mm512_mul_ps(r, f), _mm512_set1_ps(LNPOLY[4]));
  r = _mm512_sub_ps(_mm512_mul_ps(r, f), _mm512_set1_ps(LNPOLY[5]));
  r = _mm512_add_ps(_mm512_mul_ps(r, f), _mm512_set1_ps(LNPOLY[6]));
  return _mm512_sub_ps(_mm512_mul_ps(e, _mm512_set1_ps(LN2X4)), _mm512_mul_ps(f, r));
}

// Pairs 8q..8q+7 of the set, each 64-bit lane a pair's u (low half) and v
// (high half) in units of 2^-24.
constexpr auto REACH = reaches<8>();
EWMA_AVX512 inline __m512i loadpairs(const std::int32_t* units, int q) {
  const Reach r = REACH[static_cast<std::size_t>(q)];
  return _mm512_mask_blend_epi64(r.later, _mm512_loadu_si512(units + r.at),
                                 _mm512_loadu_si512(units + r.at + 2));
}

// The pairs' candidates: placed in the low bits of 2^28 the units read as
// 2^28 + u and 2^28 + v, from which u and v - 0.5 are exact differences; x
// is then (v - 0.5) * SCALE / u, each operation as written.
EWMA_AVX512 inline __m512d candidates(__m512i raw) {
  const __m512i base = _mm512_set1_epi64(0x41B0000000000000);  // 2^28
  const __m512d u = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_ternarylogic_epi64(
                                      raw, _mm512_set1_epi64(0xffffffff), base, 0xEA)),
                                  _mm512_set1_pd(0x1p28));
  const __m512d vhalf =
      _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(_mm512_srli_epi64(raw, 32), base)),
                    _mm512_set1_pd(0x1p28 + 0.5));
  return _mm512_div_pd(_mm512_mul_pd(vhalf, _mm512_set1_pd(SCALE)), u);
}

// The lanes of `open` whose pairs the verdict as written accepts, from the
// pairs' u and x^2.
EWMA_AVX512 unsigned byverdict(__m512i k, __m512d sa, __m512d sb, unsigned open) {
  std::int32_t ks[16];
  double ss[16];
  _mm512_storeu_si512(ks, k);
  _mm512_storeu_pd(ss, sa);
  _mm512_storeu_pd(ss + 8, sb);
  unsigned take = 0;
  for (unsigned m = open; m != 0; m &= m - 1) {
    const int i = std::countr_zero(m);
    if (verdict(static_cast<double>(ks[i]) * UNIT, 0.25 * ss[i])) take |= 1u << i;
  }
  return take;
}

// The lanes of x in `take` packed onto the ring's tail.
EWMA_AVX512 inline std::uint32_t put(double* ring, std::uint32_t tail, __m512d x, unsigned take) {
  const int n = std::popcount(take);
  const std::uint32_t p = tail % Randn::RING;
  _mm512_mask_storeu_pd(ring + p, static_cast<__mmask8>((1u << n) - 1),
                        _mm512_maskz_compress_pd(static_cast<__mmask8>(take), x));
  // Lanes past the end of the ring land in its spare slots: move them round.
  if (p + static_cast<std::uint32_t>(n) > Randn::RING) [[unlikely]] {
    for (std::uint32_t i = Randn::RING; i < p + static_cast<std::uint32_t>(n); ++i)
      ring[i - Randn::RING] = ring[i];
  }
  return tail + static_cast<std::uint32_t>(n);
}

// The candidates of sixteen pairs and their verdicts as bits.
struct Group {
  __m512d xa, xb;
  unsigned take;
};

// Sixteen pairs from pair p of the set on.
EWMA_AVX512 inline Group judge(const std::int32_t* units, int p) {
  const __m512i ra = loadpairs(units, p / 8);
  const __m512i rb = loadpairs(units, p / 8 + 1);
  const __m512d xa = candidates(ra);
  const __m512d xb = candidates(rb);
  const __m512d sa = _mm512_mul_pd(xa, xa);
  const __m512d sb = _mm512_mul_pd(xb, xb);
  // The sixteen u as whole numbers, and x^2 in single precision beside them:
  // the exact test as 4d = float(x^2) - 4A (verdict.h).
  const __m512i k = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi64_epi32(ra)),
                                       _mm512_cvtepi64_epi32(rb), 1);
  const __m512 sf =
      _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(sa)), _mm512_cvtpd_ps(sb), 1);
  const __m512 d = _mm512_sub_ps(sf, neglnf4(k));
  // A u of 0 turns its pair down.
  const __mmask16 some = _mm512_test_epi32_mask(k, k);
  const __mmask16 yes = _mm512_mask_cmp_ps_mask(some, d, _mm512_set1_ps(-4 * LNMARGIN), _CMP_LT_OQ);
  const __mmask16 no = _mm512_mask_cmp_ps_mask(some, d, _mm512_set1_ps(4 * LNMARGIN), _CMP_GT_OQ);
  unsigned take = yes;
  const unsigned open = some & ~static_cast<unsigned>(yes | no) & 0xffffu;
  if (open != 0) [[unlikely]]
    take |= byverdict(k, sa, sb, open);
  return {xa, xb, take};
}

EWMA_AVX512 inline std::uint32_t put(double* ring, std::uint32_t tail, const Group& g) {
  tail = put(ring, tail, g.xa, g.take & 0xffu);
  return put(ring, tail, g.xb, g.take >> 8);
}

EWMA_AVX512 std::uint32_t share(const std::int32_t* units, int first, Batches&, double* ring,
                                std::uint32_t tail) {
  // The share's groups judged before any is put, so that their chains overlap.
  constexpr int GROUPS = Batches::SHARE / 16;
  Group g[GROUPS];
  for (int i = 0; i < GROUPS; ++i) g[i] = judge(units, first + 16 * i);
  for (int i = 0; i < GROUPS; ++i) tail = put(ring, tail, g[i]);
  return tail;
}

// With 16-value lanes the last 112 values of the sequence fit in seven
// registers, held one value early: y(j) = x(16j-1..16j+14). The next 16
// values x(n..n+15) are then y(n/16 - 6) - y(n/16 - 2) (97 and 33 back), and
// their y is one lane-shift of them and the 16 before, so the sequence runs
// in registers and is written only as it is delivered. It is kept modulo
// 2^32, of which its own modulus 2^24 is a factor, and reduced as it is
// delivered and put back.
// The 16 values from x(n) on, given y(n/16 - 6) and y(n/16 - 2), delivered
// to o[0..15]; returns their y.
EWMA_AVX512 inline __m512i next16(std::int32_t* o, __m512i y6, __m512i y2, __m512i& last,
                                  __m512i& c) {
  const __m512i x = _mm512_sub_epi32(y6, y2);
  // Modulo 2^24 is the low 24 bits.
  _mm512_storeu_si512(o, _mm512_and_si512(_mm512_sub_epi32(x, c), _mm512_set1_epi32(ONE - 1)));
  // The carries of the next 16 values.
  c = wrapc(_mm512_sub_epi32(c, _mm512_set1_epi32(CFALL[15])));
  const __m512i y = _mm512_alignr_epi32(x, last, 15);
  last = x;
  return y;
}

EWMA_AVX512 void fill(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  // x(m) at s[m] for m = -97..-1.
  std::int32_t* const s = lag + Ranmar::PAD + 97;
  // y(j - 6) .. y(j - 1) for the j of the next 16 values, each register
  // replaced in turn by the new y: y(j) is in y[j % 6].
  __m512i y[6];
  for (int i = 0; i < 6; ++i) y[i] = _mm512_loadu_si512(s - 97 + 16 * i);
  __m512i last = _mm512_loadu_si512(s - 16);
  __m512i c = wrapc(_mm512_sub_epi32(_mm512_set1_epi32(carry), _mm512_loadu_si512(CFALL.data())));
  constexpr int LANES = Ranmar::STASH / 16;
  static_assert(Ranmar::STASH % 16 == 0, "the store is whole lanes");
  int j = 0;
  for (; j + 6 <= LANES; j += 6) {
    for (int i = 0; i < 6; ++i) y[i] = next16(out + 16 * (j + i), y[i], y[(i + 4) % 6], last, c);
  }
  for (int i = 0; i < LANES % 6; ++i) {
    y[i] = next16(out + 16 * (j + i), y[i], y[(i + 4) % 6], last, c);
  }
  const __m512i low = _mm512_set1_epi32(ONE - 1);
  for (int i = 0; i < 6; ++i) {
    _mm512_storeu_si512(s - 97 + 16 * i, _mm512_and_si512(y[(LANES + i) % 6], low));
  }
  _mm512_storeu_si512(s - 16, _mm512_and_si512(last, low));
}

}  // namespace

extern const Form AVX512;
const Form AVX512 = {"avx512", "avx512f avx512dq popcnt bmi bmi2", fill, {share}};

EWMA_AVX512 void neglnf16(const std::int32_t* k, float* out) {
  _mm512_storeu_ps(out, _mm512_mul_ps(neglnf4(_mm512_loadu_si512(k)), _mm512_set1_ps(0.25f)));
}

}  // namespace ewma::forms

#else

namespace ewma::forms {

extern const Form AVX512;
const Form AVX512 = {"avx512", "avx512f avx512dq popcnt bmi bmi2", nullptr, {nullptr}};

// Never called: there is no such form here, and its test skips.
void neglnf16(const std::int32_t*, float*) {}

}  // namespace ewma::forms

#endif
