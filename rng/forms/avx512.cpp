// The avx512 form: the generators' loops in 512-bit lanes and mask
// registers, for processors with AVX-512. Every function here carries the
// instruction set as an attribute, and only those are built for it: what they
// take from headers is built for the baseline (see base.cpp), so nothing of
// this file can reach a caller on an older processor. Every load and store
// here is unaligned; the vectors the compiler keeps on the stack are moved
// unaligned in a Windows build (cmake/flags.cmake).
#include <algorithm>
#include <array>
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

// The lane forms' -ln u times 4 (verdict.h), in 16 lanes, of u = kf 2^-24.
EWMA_AVX512 inline __m512 neglnf4(__m512 kf) {
  const __m512i offset = _mm512_set1_epi32(LNOFFSET);
  const __m512i ix = _mm512_sub_epi32(_mm512_castps_si512(kf), offset);
  const __m512 e =
      _mm512_cvtepi32_ps(_mm512_sub_epi32(_mm512_set1_epi32(24), _mm512_srai_epi32(ix, 23)));
  const __m512 f = _mm512_sub_ps(_mm512_castsi512_ps(_mm512_add_epi32(
                                     _mm512_and_si512(ix, _mm512_set1_epi32(0x7FFFFF)), offset)),
                                 _mm512_set1_ps(1.0f));
  const __m512 f2 = _mm512_mul_ps(f, f);
  const __m512 p0 =
      _mm512_sub_ps(_mm512_set1_ps(LNPOLY[6]), _mm512_mul_ps(f, _mm512_set1_ps(LNPOLY[5])));
  const __m512 p1 =
      _mm512_sub_ps(_mm512_set1_ps(LNPOLY[4]), _mm512_mul_ps(f, _mm512_set1_ps(LNPOLY[3])));
  const __m512 p2 =
      _mm512_sub_ps(_mm512_set1_ps(LNPOLY[2]), _mm512_mul_ps(f, _mm512_set1_ps(LNPOLY[1])));
  const __m512 q0 = _mm512_add_ps(p0, _mm512_mul_ps(p1, f2));
  const __m512 q1 = _mm512_add_ps(p2, _mm512_mul_ps(_mm512_set1_ps(LNPOLY[0]), f2));
  const __m512 r = _mm512_add_ps(q0, _mm512_mul_ps(q1, _mm512_mul_ps(f2, f2)));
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

// The lanes of `open` whose pairs the verdict as written accepts.
EWMA_AVX512 unsigned byverdict(__m512i k, __m512i m, unsigned open) {
  std::int32_t ks[16], ms[16];
  _mm512_storeu_si512(ks, k);
  _mm512_storeu_si512(ms, m);
  unsigned take = 0;
  for (unsigned b = open; b != 0; b &= b - 1) {
    const int i = std::countr_zero(b);
    if (verdictofunits(ks[i], ms[i])) take |= 1u << i;
  }
  return take;
}

// The candidates of packed pairs i..i+7: x = (m SCALE) / k, to at[i..i+7].
EWMA_AVX512 inline void divide(const std::int32_t* ks, const std::int32_t* ms, int i, double* at) {
  const __m512d kd =
      _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ks + i)));
  const __m512d md =
      _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ms + i)));
  _mm512_storeu_pd(at + i, _mm512_div_pd(_mm512_mul_pd(md, _mm512_set1_pd(SCALE)), kd));
}

// A share in three passes, each a short chain per group of 16 pairs, so
// that many groups are in flight: the pairs as whole units, k = u 2^24 and
// m = (v - 1/2) 2^24, and their -ln u; the exact test without a division
// (verdict.h), and the accepted pairs' units packed in pair order; and
// their candidates, whose divisions can run on beside the caller's work.
EWMA_AVX512 std::uint32_t share(const std::int32_t* units, int first, Batches&, double* ring,
                                std::uint32_t tail) {
  constexpr int SHARE = Batches::SHARE;
  constexpr int GROUPS = SHARE / 16;
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
  __m512i k[GROUPS], m[GROUPS];
  __m512 a[GROUPS];
  for (int g = 0; g < GROUPS; ++g) {
    const __m512i ra = loadpairs(units, first / 8 + 2 * g);
    const __m512i rb = loadpairs(units, first / 8 + 2 * g + 1);
    k[g] = _mm512_permutex2var_epi32(ra, even, rb);
    m[g] = _mm512_sub_epi32(_mm512_permutex2var_epi32(ra, odd, rb), _mm512_set1_epi32(1 << 23));
    a[g] = neglnf4(_mm512_cvtepi32_ps(k[g]));
  }
  std::int32_t ks[SHARE + 16], ms[SHARE + 16];
  int n = 0;
  for (int g = 0; g < GROUPS; ++g) {
    const __m512 kf = _mm512_cvtepi32_ps(k[g]);
    const __m512 mf = _mm512_mul_ps(_mm512_cvtepi32_ps(m[g]), _mm512_set1_ps(SCALEF));
    const __m512 kk = _mm512_mul_ps(kf, kf);
    const __m512 d = _mm512_sub_ps(_mm512_mul_ps(mf, mf), _mm512_mul_ps(kk, a[g]));
    const __mmask16 yes =
        _mm512_cmp_ps_mask(d, _mm512_mul_ps(kk, _mm512_set1_ps(-4 * LNMARGIN)), _CMP_LT_OQ);
    const __mmask16 no =
        _mm512_cmp_ps_mask(d, _mm512_mul_ps(kk, _mm512_set1_ps(4 * LNMARGIN)), _CMP_GT_OQ);
    unsigned take = yes;
    const unsigned open = ~static_cast<unsigned>(yes | no) & 0xffffu;
    if (open != 0) [[unlikely]]
      take |= byverdict(k[g], m[g], open);
    _mm512_storeu_si512(ks + n, _mm512_maskz_compress_epi32(static_cast<__mmask16>(take), k[g]));
    _mm512_storeu_si512(ms + n, _mm512_maskz_compress_epi32(static_cast<__mmask16>(take), m[g]));
    n += std::popcount(take);
  }
  // Zeros past the last: their quotients land in free slots (see forms.h).
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(ks + n), _mm256_setzero_si256());
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(ms + n), _mm256_setzero_si256());
  // Straight onto the ring where all a share could give fits before its
  // end, and otherwise put round it at the end.
  const std::uint32_t from = tail % Randn::RING;
  double spill[SHARE + 8];
  double* const at = from + SHARE <= Randn::RING ? ring + from : spill;
  for (int i = 0; i < n; i += 8) divide(ks, ms, i, at);
  if (at == spill) [[unlikely]] {
    for (int i = 0; i < n; ++i)
      ring[(from + static_cast<std::uint32_t>(i)) % Randn::RING] = spill[i];
  }
  return tail + static_cast<std::uint32_t>(n);
}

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

// With 16-value lanes the last 112 values of the sequence fit in seven
// registers, held one value early: y(j) = x(16j-1..16j+14). The next 16
// values x(n..n+15) are then y(n/16 - 6) - y(n/16 - 2) (97 and 33 back), and
// their y is one lane-shift of them and the 16 before, so the sequence runs
// in registers and is written only as it is delivered. It is kept modulo
// 2^32, of which its own modulus 2^24 is a factor, and reduced as it is
// delivered and put back.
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
const Form AVX512 = {"avx512", EWMA_AVX512_SET, fill, {share}};

EWMA_AVX512 void neglnf16(const std::int32_t* k, float* out) {
  const __m512 kf = _mm512_cvtepi32_ps(_mm512_loadu_si512(k));
  _mm512_storeu_ps(out, _mm512_mul_ps(neglnf4(kf), _mm512_set1_ps(0.25f)));
}

}  // namespace ewma::forms

#else

namespace ewma::forms {

extern const Form AVX512;
const Form AVX512 = {"avx512", EWMA_AVX512_SET, nullptr, {nullptr}};

// Never called: there is no such form here, and its test skips.
void neglnf16(const std::int32_t*, float*) {}

}  // namespace ewma::forms

#endif
