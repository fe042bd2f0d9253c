// The avx2 form: the generators' loops in 256-bit lanes, for processors
// with AVX2. Every function here carries the instruction set as an
// attribute, and only those are built for it: what they take from headers is
// built for the baseline (see base.cpp), so nothing of this file can reach a
// caller on an older processor. Every load and store here is unaligned; the
// vectors the compiler keeps on the stack are moved unaligned in a Windows
// build (cmake/flags.cmake).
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

constexpr int PAIRS = Batches::PAIRS;
static_assert(Batches::SHARE % 8 == 0, "a share is whole groups of 8 pairs");

EWMA_AVX2 inline __m256i load(const std::int32_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
EWMA_AVX2 inline void store(std::int32_t* at, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), x);
}

// r in (-CMOD, CMOD) modulo CMOD: the smaller of r and r + CMOD taken
// unsigned.
EWMA_AVX2 inline __m256i wrapc(__m256i r) {
  return _mm256_min_epu32(r, _mm256_add_epi32(r, _mm256_set1_epi32(CMOD)));
}

// The eight values one before b's, where a holds the eight before b's:
// a's last and b's first seven.
EWMA_AVX2 inline __m256i back1(__m256i a, __m256i b) {
  return _mm256_alignr_epi8(b, _mm256_permute2x128_si256(a, b, 0x21), 12);
}

// The lane forms' -ln u times 4 (verdict.h), in 8 lanes.
EWMA_AVX2 inline __m256 neglnf4(__m256i k) {
  const __m256i offset = _mm256_set1_epi32(LNOFFSET);
  const __m256i ix = _mm256_sub_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(k)), offset);
  const __m256 e =
      _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(24), _mm256_srai_epi32(ix, 23)));
  const __m256 f = _mm256_sub_ps(_mm256_castsi256_ps(_mm256_add_epi32(
                                     _mm256_and_si256(ix, _mm256_set1_epi32(0x7FFFFF)), offset)),
                                 _mm256_set1_ps(1.0f));
  __m256 r = _mm256_sub_ps(_mm256_mul_ps(f, _mm256_set1_ps(LNPOLY[0])), _mm256_set1_ps(LNPOLY[1]));
  r = _mm256_add_ps(_mm256_mul_ps(r, f), _mm256_set1_ps(LNPOLY[2]));
  r = _mm256_sub_ps(_mm256_mul_ps(r, f), _mm256_set1_ps(LNPOLY[3]));
  r = _mm256_add_ps(_mm256_mul_ps(r, f), _mm256_set1_ps(LNPOLY[4]));
  r = _mm256_sub_ps(_mm256_mul_ps(r, f), _mm256_set1_ps(LNPOLY[5]));
  r = _mm256_add_ps(_mm256_mul_ps(r, f), _mm256_set1_ps(LNPOLY[6]));
  return _mm256_sub_ps(_mm256_mul_ps(e, _mm256_set1_ps(LN2X4)), _mm256_mul_ps(f, r));
}

// Eight pairs from pair p of the set on, four in each of a and b, each
// 64-bit lane a pair's u (low half) and v (high half) in units of 2^-24.
// Pairs past the end of p's batch lie one lane further on, after its two
// unused values.
EWMA_AVX2 inline void loadpairs(const std::int32_t* units, int p, __m256i& a, __m256i& b) {
  const int batch = p / PAIRS;
  const int left = PAIRS * (batch + 1) - p;  // pairs of p's batch from p on
  const std::int32_t* at = units + 2 * p + 2 * batch;
  const __m256i last = _mm256_set1_epi64x(left - 1);
  const __m256i later_a = _mm256_cmpgt_epi64(_mm256_setr_epi64x(0, 1, 2, 3), last);
  const __m256i later_b = _mm256_cmpgt_epi64(_mm256_setr_epi64x(4, 5, 6, 7), last);
  a = _mm256_blendv_epi8(load(at), load(at + 2), later_a);
  b = _mm256_blendv_epi8(load(at + 8), load(at + 10), later_b);
}

// The pairs' candidates: placed in the low bits of 2^28 the units read as
// 2^28 + u and 2^28 + v, from which u and v - 0.5 are exact differences; x
// is then (v - 0.5) * SCALE / u, each operation as written.
EWMA_AVX2 inline __m256d candidates(__m256i raw) {
  const __m256i base = _mm256_set1_epi64x(0x41B0000000000000);  // 2^28
  const __m256d u = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(
                                      _mm256_and_si256(raw, _mm256_set1_epi64x(0xffffffff)), base)),
                                  _mm256_set1_pd(0x1p28));
  const __m256d vhalf =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(raw, 32), base)),
                    _mm256_set1_pd(0x1p28 + 0.5));
  return _mm256_div_pd(_mm256_mul_pd(vhalf, _mm256_set1_pd(SCALE)), u);
}

// The lanes of `open` whose pairs the verdict as written accepts, from the
// pairs' u and x^2.
EWMA_AVX2 unsigned byverdict(__m256i k, __m256d sa, __m256d sb, unsigned open) {
  std::int32_t ks[8];
  double ss[8];
  store(ks, k);
  _mm256_storeu_pd(ss, sa);
  _mm256_storeu_pd(ss + 4, sb);
  unsigned take = 0;
  for (unsigned m = open; m != 0; m &= m - 1) {
    const int i = std::countr_zero(m);
    if (verdict(static_cast<double>(ks[i]) * UNIT, 0.25 * ss[i])) take |= 1u << i;
  }
  return take;
}

// For each set of four lanes taken, the 32-bit elements that bring the
// taken doubles to the front in order.
constexpr std::array<std::array<std::int32_t, 8>, 16> packs() {
  std::array<std::array<std::int32_t, 8>, 16> t{};
  for (unsigned m = 0; m < 16; ++m) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
      if ((m >> i) & 1u) {
        t[m][static_cast<std::size_t>(2 * n)] = 2 * i;
        t[m][static_cast<std::size_t>(2 * n + 1)] = 2 * i + 1;
        ++n;
      }
    }
  }
  return t;
}
constexpr std::array<std::array<std::int32_t, 8>, 16> PACK = packs();

// The lanes of x in `take` packed onto the ring's tail. The whole register
// is stored: the lanes past the taken ones land in free slots past the tail
// (a share may write there, see forms.h).
EWMA_AVX2 inline std::uint32_t put(double* ring, std::uint32_t tail, __m256d x, unsigned take) {
  const auto n = static_cast<std::uint32_t>(std::popcount(take));
  const std::uint32_t p = tail % Randn::RING;
  const __m256i order = load(PACK[take].data());
  _mm256_storeu_pd(ring + p,
                   _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(x), order)));
  // Lanes past the end of the ring land in its spare slots: move them round.
  if (p + n > Randn::RING) [[unlikely]] {
    for (std::uint32_t i = Randn::RING; i < p + n; ++i) ring[i - Randn::RING] = ring[i];
  }
  return tail + n;
}

// The candidates of eight pairs and their verdicts as bits.
struct Group {
  __m256d xa, xb;
  unsigned take;
};

// Eight pairs from pair p of the set on.
EWMA_AVX2 inline Group judge(const std::int32_t* units, int p) {
  __m256i ra, rb;
  loadpairs(units, p, ra, rb);
  const __m256d xa = candidates(ra);
  const __m256d xb = candidates(rb);
  const __m256d sa = _mm256_mul_pd(xa, xa);
  const __m256d sb = _mm256_mul_pd(xb, xb);
  // The eight u as whole numbers, and x^2 in single precision beside them:
  // the exact test as 4d = float(x^2) - 4A (verdict.h).
  const __m256i low = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i k = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(ra, low),
                                              _mm256_permutevar8x32_epi32(rb, low), 0x20);
  const __m256 sf =
      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(sa)), _mm256_cvtpd_ps(sb), 1);
  const __m256 d = _mm256_sub_ps(sf, neglnf4(k));
  // A u of 0 turns its pair down.
  const auto zero = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_setzero_si256()))));
  const unsigned some = ~zero & 0xffu;
  const unsigned yes = some & static_cast<unsigned>(_mm256_movemask_ps(
                                  _mm256_cmp_ps(d, _mm256_set1_ps(-4 * LNMARGIN), _CMP_LT_OQ)));
  const unsigned no = some & static_cast<unsigned>(_mm256_movemask_ps(
                                 _mm256_cmp_ps(d, _mm256_set1_ps(4 * LNMARGIN), _CMP_GT_OQ)));
  unsigned take = yes;
  const unsigned open = some & ~(yes | no);
  if (open != 0) [[unlikely]]
    take |= byverdict(k, sa, sb, open);
  return {xa, xb, take};
}

EWMA_AVX2 std::uint32_t share(const std::int32_t* units, int first, Batches&, double* ring,
                              std::uint32_t tail) {
  // The share's groups judged before any is put, so that their chains overlap.
  constexpr int GROUPS = Batches::SHARE / 8;
  Group g[GROUPS];
  for (int i = 0; i < GROUPS; ++i) g[i] = judge(units, first + 8 * i);
  for (int i = 0; i < GROUPS; ++i) {
    tail = put(ring, tail, g[i].xa, g[i].take & 0xfu);
    tail = put(ring, tail, g[i].xb, g[i].take >> 4);
  }
  return tail;
}

// The sequence runs in a local buffer, its last 97 values in front of the
// new ones, kept modulo 2^32 (of which its own modulus 2^24 is a factor) and
// reduced as it is delivered and put back. It is written in 8-value lanes
// one value early, y(j) = x(8j-1..8j+6): the next eight values x(n..n+7) are
// then y(n/8 - 12) - y(n/8 - 4), each read whole where it was written, so a
// read is never stalled on two writes still in flight. The four newest y
// stay in registers, and each new y is one lane-shift of two x.

// The eight values from x(n) on, with x(n) at s[0], x(n - 97) at back[0]
// and y(n/8 - 4) given: delivered to o[0..7], their y written, and
// returned.
EWMA_AVX2 inline __m256i next8(std::int32_t* s, const std::int32_t* back, std::int32_t* o,
                               __m256i y4, __m256i& last, __m256i& c) {
  const __m256i x = _mm256_sub_epi32(load(back), y4);
  const __m256i y = back1(last, x);
  store(s - 1, y);
  // Modulo 2^24 is the low 24 bits.
  store(o, _mm256_and_si256(_mm256_sub_epi32(x, c), _mm256_set1_epi32(ONE - 1)));
  // The carries of the next 8 values.
  c = wrapc(_mm256_sub_epi32(c, _mm256_set1_epi32(CFALL[7])));
  last = x;
  return y;
}

EWMA_AVX2 void fill(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  // x(m) at seq[FRONT + m]: x(-97..-1) from the lag table in front.
  constexpr int FRONT = 104;
  std::int32_t seq[FRONT + Ranmar::STASH];
  std::int32_t* const s = seq + FRONT;
  for (int i = 0; i < 96; i += 8) store(s - 97 + i, load(lag + Ranmar::PAD + i));
  s[-1] = lag[Ranmar::PAD + 96];
  // y(j - 4) .. y(j - 1) for the j of the next eight values, the register
  // that each new y replaces in turn.
  __m256i y[4] = {load(s - 33), load(s - 25), load(s - 17), load(s - 9)};
  __m256i last = load(s - 8);
  __m256i c = wrapc(_mm256_sub_epi32(_mm256_set1_epi32(carry), load(CFALL.data())));
  // The reads through a pointer whose tie to the writes the compiler does
  // not see: it would carry the twelve lanes in between in registers, and
  // spill them.
  const std::int32_t* back = s - 97;
  asm("" : "+r"(back));
  static_assert(Ranmar::STASH % 32 == 0, "the store is whole rounds of four lanes");
  for (int n = 0; n < Ranmar::STASH; n += 32) {
    for (int i = 0; i < 4; ++i) {
      y[i] = next8(s + n + 8 * i, back + n + 8 * i, out + n + 8 * i, y[i], last, c);
    }
  }
  store(s + Ranmar::STASH - 8, last);
  const __m256i low = _mm256_set1_epi32(ONE - 1);
  for (int i = 0; i < 96; i += 8) {
    store(lag + Ranmar::PAD + i, _mm256_and_si256(load(s + Ranmar::STASH - 97 + i), low));
  }
  lag[Ranmar::PAD + 96] = s[Ranmar::STASH - 1] & (ONE - 1);
}

}  // namespace

extern const Form AVX2;
const Form AVX2 = {"avx2", "avx2 popcnt", fill, {share}};

EWMA_AVX2 void neglnf8(const std::int32_t* k, float* out) {
  _mm256_storeu_ps(out, _mm256_mul_ps(neglnf4(load(k)), _mm256_set1_ps(0.25f)));
}

}  // namespace ewma::forms

#else

namespace ewma::forms {

extern const Form AVX2;
const Form AVX2 = {"avx2", "avx2 popcnt", nullptr, {nullptr}};

// Never called: there is no such form here, and its test skips.
void neglnf8(const std::int32_t*, float*) {}

}  // namespace ewma::forms

#endif
