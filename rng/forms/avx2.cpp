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

// The lane forms' -ln u times 4 (verdict.h), in 8 lanes, of u = kf 2^-24.
EWMA_AVX2 inline __m256 neglnf4(__m256 kf) {
  const __m256i offset = _mm256_set1_epi32(LNOFFSET);
  const __m256i ix = _mm256_sub_epi32(_mm256_castps_si256(kf), offset);
  const __m256 e =
      _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(24), _mm256_srai_epi32(ix, 23)));
  const __m256 f = _mm256_sub_ps(_mm256_castsi256_ps(_mm256_add_epi32(
                                     _mm256_and_si256(ix, _mm256_set1_epi32(0x7FFFFF)), offset)),
                                 _mm256_set1_ps(1.0f));
  const __m256 f2 = _mm256_mul_ps(f, f);
  const __m256 p0 =
      _mm256_sub_ps(_mm256_set1_ps(LNPOLY[6]), _mm256_mul_ps(f, _mm256_set1_ps(LNPOLY[5])));
  const __m256 p1 =
      _mm256_sub_ps(_mm256_set1_ps(LNPOLY[4]), _mm256_mul_ps(f, _mm256_set1_ps(LNPOLY[3])));
  const __m256 p2 =
      _mm256_sub_ps(_mm256_set1_ps(LNPOLY[2]), _mm256_mul_ps(f, _mm256_set1_ps(LNPOLY[1])));
  const __m256 q0 = _mm256_add_ps(p0, _mm256_mul_ps(p1, f2));
  const __m256 q1 = _mm256_add_ps(p2, _mm256_mul_ps(_mm256_set1_ps(LNPOLY[0]), f2));
  const __m256 r = _mm256_add_ps(q0, _mm256_mul_ps(q1, _mm256_mul_ps(f2, f2)));
  return _mm256_sub_ps(_mm256_mul_ps(e, _mm256_set1_ps(LN2X4)), _mm256_mul_ps(f, r));
}

// Pairs 4q..4q+3 of the set, each 64-bit lane a pair's u (low half) and v
// (high half) in units of 2^-24; the lanes that lie one pair further on are
// taken from there, by a mask for each way a lane can cross.
constexpr auto REACH = reaches<4>();
constexpr std::array<std::array<std::int64_t, 4>, 16> LATER = [] {
  std::array<std::array<std::int64_t, 4>, 16> t{};
  for (unsigned b = 0; b < 16; ++b) {
    for (unsigned i = 0; i < 4; ++i) t[b][i] = (b >> i & 1u) != 0 ? -1 : 0;
  }
  return t;
}();
EWMA_AVX2 inline __m256i loadpairs(const std::int32_t* units, int q) {
  const Reach r = REACH[static_cast<std::size_t>(q)];
  const __m256i later = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(LATER[r.later].data()));
  return _mm256_blendv_epi8(load(units + r.at), load(units + r.at + 2), later);
}

// Eight pairs' u and v - 1/2 from their two lanes a (pairs 0..3) and b
// (4..7) take their 32-bit lanes in the order of pairs 0, 1, 4, 5, 2, 3, 6,
// 7, one shuffle each; PACK below puts them back in pair order.
constexpr std::array<int, 8> PAIROF = {0, 1, 4, 5, 2, 3, 6, 7};

// For each set of lanes taken, the lanes in pair order, then lanes not read.
constexpr std::array<std::array<std::uint8_t, 8>, 256> PACK = [] {
  std::array<std::array<std::uint8_t, 8>, 256> t{};
  for (unsigned take = 0; take < 256; ++take) {
    int n = 0;
    for (int p = 0; p < 8; ++p) {
      const int lane = PAIROF[static_cast<std::size_t>(p)];  // the order is its own inverse
      if ((take >> lane & 1u) != 0)
        t[take][static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(lane);
    }
  }
  return t;
}();

// The lanes of `open` whose pairs the verdict as written accepts.
EWMA_AVX2 unsigned byverdict(__m256i k, __m256i m, unsigned open) {
  std::int32_t ks[8], ms[8];
  store(ks, k);
  store(ms, m);
  unsigned take = 0;
  for (unsigned b = open; b != 0; b &= b - 1) {
    const int i = std::countr_zero(b);
    if (verdictofunits(ks[i], ms[i])) take |= 1u << i;
  }
  return take;
}

// The candidates of packed pairs i..i+3: x = (m SCALE) / k, to at[i..i+3].
EWMA_AVX2 inline void divide(const std::int32_t* ks, const std::int32_t* ms, int i, double* at) {
  const __m256d kd = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ks + i)));
  const __m256d md = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ms + i)));
  _mm256_storeu_pd(at + i, _mm256_div_pd(_mm256_mul_pd(md, _mm256_set1_pd(SCALE)), kd));
}

// A share in three passes, each a short chain per group of 8 pairs, so
// that many groups are in flight: the pairs as whole units, k = u 2^24 and
// m = (v - 1/2) 2^24, and their -ln u; the exact test without a division
// (verdict.h), and the accepted pairs' units packed in pair order; and
// their candidates, whose divisions can run on beside the caller's work.
EWMA_AVX2 std::uint32_t share(const std::int32_t* units, int first, Batches&, double* ring,
                              std::uint32_t tail) {
  constexpr int SHARE = Batches::SHARE;
  constexpr int GROUPS = SHARE / 8;
  __m256i k[GROUPS], m[GROUPS];
  __m256 a[GROUPS];
  for (int g = 0; g < GROUPS; ++g) {
    const __m256 pa = _mm256_castsi256_ps(loadpairs(units, first / 4 + 2 * g));
    const __m256 pb = _mm256_castsi256_ps(loadpairs(units, first / 4 + 2 * g + 1));
    k[g] = _mm256_castps_si256(_mm256_shuffle_ps(pa, pb, 0x88));
    m[g] = _mm256_sub_epi32(_mm256_castps_si256(_mm256_shuffle_ps(pa, pb, 0xDD)),
                            _mm256_set1_epi32(1 << 23));
    a[g] = neglnf4(_mm256_cvtepi32_ps(k[g]));
  }
  std::int32_t ks[SHARE + 8], ms[SHARE + 8];
  int n = 0;
  for (int g = 0; g < GROUPS; ++g) {
    const __m256 kf = _mm256_cvtepi32_ps(k[g]);
    const __m256 mf = _mm256_mul_ps(_mm256_cvtepi32_ps(m[g]), _mm256_set1_ps(SCALEF));
    const __m256 kk = _mm256_mul_ps(kf, kf);
    const __m256 d = _mm256_sub_ps(_mm256_mul_ps(mf, mf), _mm256_mul_ps(kk, a[g]));
    const auto yes = static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_cmp_ps(d, _mm256_mul_ps(kk, _mm256_set1_ps(-4 * LNMARGIN)), _CMP_LT_OQ)));
    const auto no = static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_cmp_ps(d, _mm256_mul_ps(kk, _mm256_set1_ps(4 * LNMARGIN)), _CMP_GT_OQ)));
    unsigned take = yes;
    const unsigned open = ~(yes | no) & 0xffu;
    if (open != 0) [[unlikely]]
      take |= byverdict(k[g], m[g], open);
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PACK[take].data())));
    store(ks + n, _mm256_permutevar8x32_epi32(k[g], order));
    store(ms + n, _mm256_permutevar8x32_epi32(m[g], order));
    n += std::popcount(take);
  }
  // Zeros past the last: their quotients land in free slots (see forms.h).
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ks + n), _mm_setzero_si128());
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ms + n), _mm_setzero_si128());
  // Straight onto the ring where all a share could give fits before its
  // end, and otherwise put round it at the end.
  const std::uint32_t from = tail % Randn::RING;
  double spill[SHARE + 4];
  double* const at = from + SHARE <= Randn::RING ? ring + from : spill;
  for (int i = 0; i < n; i += 4) divide(ks, ms, i, at);
  if (at == spill) [[unlikely]] {
    for (int i = 0; i < n; ++i) {
      ring[(from + static_cast<std::uint32_t>(i)) % Randn::RING] = spill[i];
    }
  }
  return tail + static_cast<std::uint32_t>(n);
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
  // x(m) at s[m]: x(-97..-1) from the lag table in front. s - 1 is placed
  // at a multiple of 32 bytes, so that no lane written or read back crosses
  // a line of the cache.
  constexpr int FRONT = 104;
  std::int32_t seq[FRONT + 8 + Ranmar::STASH];
  std::int32_t* const s =
      seq + FRONT + 1 + ((32 - reinterpret_cast<std::uintptr_t>(seq + FRONT) % 32) % 32) / 4;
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
const Form AVX2 = {"avx2", EWMA_AVX2_SET, fill, {share}};

EWMA_AVX2 void neglnf8(const std::int32_t* k, float* out) {
  _mm256_storeu_ps(out, _mm256_mul_ps(neglnf4(_mm256_cvtepi32_ps(load(k))), _mm256_set1_ps(0.25f)));
}

}  // namespace ewma::forms

#else

namespace ewma::forms {

extern const Form AVX2;
const Form AVX2 = {"avx2", EWMA_AVX2_SET, nullptr, {nullptr}};

// Never called: there is no such form here, and its test skips.
void neglnf8(const std::int32_t*, float*) {}

}  // namespace ewma::forms

#endif
