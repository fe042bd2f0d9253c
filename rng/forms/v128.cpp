// The generators' loops in 128-bit lanes, written once with the compiler's
// vector types: SSE2 on x86-64, NEON on aarch64, and whatever the target's
// baseline has elsewhere. Nothing here needs more than the baseline, so this
// is taken wherever no wider form runs. Every load and store is
// unaligned, through memcpy.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "rng/forms.h"
#include "rng/forms_testing.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace ewma::forms {

namespace {

typedef std::int32_t i32x4 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef double f64x2 __attribute__((vector_size(16)));

constexpr int PAIRS = Batches::PAIRS;
static_assert(Batches::SHARE % 4 == 0, "a share is whole groups of four pairs");

template <class V>
inline V load(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
inline void store(void* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// One bit per lane of a comparison's result, lane 0 lowest.
inline unsigned lanebits(i32x4 m) {
#if defined(__SSE2__)
  return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<f32x4>(m)));
#elif defined(__aarch64__)
  return vaddvq_u32(vandq_u32(reinterpret_cast<uint32x4_t>(m), uint32x4_t{1, 2, 4, 8}));
#else
  const i32x4 w = m & i32x4{1, 2, 4, 8};
  return static_cast<unsigned>(w[0] | w[1] | w[2] | w[3]);
#endif
}

// Lanes 0, 1 (lo) or 2, 3 (hi) of k, whole numbers in [0, 2^31), as
// doubles less `less`: k below the bits of 2^52 reads as 2^52 + k, and the
// difference is exact wherever `less` is 2^52 plus a small whole number.
inline f64x2 lowtodouble(i32x4 k, double less) {
  return reinterpret_cast<f64x2>(__builtin_shufflevector(k, i32x4{} + 0x43300000, 0, 4, 1, 5)) -
         less;
}
inline f64x2 hightodouble(i32x4 k, double less) {
  return reinterpret_cast<f64x2>(__builtin_shufflevector(k, i32x4{} + 0x43300000, 2, 6, 3, 7)) -
         less;
}

// Groups of four pairs judged together, each step for all of them in turn,
// so that their chains overlap.
constexpr int TOGETHER = 7;
static_assert(Batches::SHARE % (4 * TOGETHER) == 0, "a share is whole rounds of groups");

// The lane forms' -ln u times 4 (verdict.h), of TOGETHER groups of four u,
// its polynomial by Horner's scheme: here Estrin's made whole runs slower.
inline void neglnf4(const i32x4* k, f32x4* out) {
  f32x4 e[TOGETHER], f[TOGETHER], r[TOGETHER];
  for (int i = 0; i < TOGETHER; ++i) {
    const i32x4 ix = reinterpret_cast<i32x4>(__builtin_convertvector(k[i], f32x4)) - LNOFFSET;
    e[i] = __builtin_convertvector(24 - (ix >> 23), f32x4);
    f[i] = reinterpret_cast<f32x4>((ix & 0x7FFFFF) + LNOFFSET) - 1.0f;
  }
  for (int i = 0; i < TOGETHER; ++i) r[i] = f[i] * LNPOLY[0] - LNPOLY[1];
  for (int i = 0; i < TOGETHER; ++i) r[i] = r[i] * f[i] + LNPOLY[2];
  for (int i = 0; i < TOGETHER; ++i) r[i] = r[i] * f[i] - LNPOLY[3];
  for (int i = 0; i < TOGETHER; ++i) r[i] = r[i] * f[i] + LNPOLY[4];
  for (int i = 0; i < TOGETHER; ++i) r[i] = r[i] * f[i] - LNPOLY[5];
  for (int i = 0; i < TOGETHER; ++i) r[i] = r[i] * f[i] + LNPOLY[6];
  for (int i = 0; i < TOGETHER; ++i) out[i] = e[i] * LN2X4 - f[i] * r[i];
}

// TOGETHER groups of four pairs from pair p of the set on, as their u and v.
// Pairs past the end of p's batch lie one pair further on, after its two
// unused values; the groups reach into the next batch at most.
inline void loadround(const std::int32_t* units, int p, i32x4* u, i32x4* v) {
  const int b = p / PAIRS;
  const int cross = PAIRS * (b + 1) - p;  // pairs of p's batch from p on
  const std::int32_t* at = units + 2 * p + 2 * b;
  for (int i = 0; i < TOGETHER; ++i) {
    const int j = 4 * i;
    i32x4 w0, w1;
    if (cross >= 4 * TOGETHER || cross % 4 == 0) [[likely]] {
      // Each group lies in one batch.
      const std::int32_t* from = at + 2 * j + (j >= cross ? 2 : 0);
      w0 = load<i32x4>(from);
      w1 = load<i32x4>(from + 4);
    } else {
      // A group may straddle the two: each pair from where it lies.
      const i32x4 later0 = i32x4{j, j, j + 1, j + 1} >= cross;
      const i32x4 later1 = i32x4{j + 2, j + 2, j + 3, j + 3} >= cross;
      w0 = (load<i32x4>(at + 2 * j) & ~later0) | (load<i32x4>(at + 2 * j + 2) & later0);
      w1 = (load<i32x4>(at + 2 * j + 4) & ~later1) | (load<i32x4>(at + 2 * j + 6) & later1);
    }
    u[i] = __builtin_shufflevector(w0, w1, 0, 2, 4, 6);
    v[i] = __builtin_shufflevector(w0, w1, 1, 3, 5, 7);
  }
}

// The candidates and verdicts of TOGETHER groups of four pairs: x of pairs
// 0, 1 of group i in x[2i] and of pairs 2, 3 in x[2i + 1], a bit per pair
// accepted, and whether the lanes left any pair open.
struct Round {
  f64x2 x[2 * TOGETHER];
  i32x4 u[TOGETHER];
  unsigned take[TOGETHER], open[TOGETHER];
  unsigned anyopen;
};

// The exact test in lanes as verdict.h gives it, taken as 4d = float(x^2) -
// 4A: x^2 is 4h, and in single precision both are normal, 0 or infinite, so
// that the factor commutes with every rounding. A u of 0 makes x infinite,
// which turns the pair down, or NaN (v = 1/2), which leaves it open for the
// verdict, which turns it down.
inline void judge(const std::int32_t* units, int p, Round& r) {
  i32x4 v[TOGETHER];
  loadround(units, p, r.u, v);
  f32x4 a[TOGETHER];
  neglnf4(r.u, a);
  // x = (v - 0.5) * SCALE / u as ((v - 2^23) * SCALE) / u in units of 2^-24:
  // v - 0.5 is exact either way, the product is 0 or at least 1.7 units so
  // that the scale commutes with its rounding, and it cancels in the quotient.
  constexpr double TWO52 = 0x1p52;
  for (int i = 0; i < TOGETHER; ++i) {
    r.x[2 * i] = (lowtodouble(v[i], TWO52 + 0x1p23) * SCALE) / lowtodouble(r.u[i], TWO52);
    r.x[2 * i + 1] = (hightodouble(v[i], TWO52 + 0x1p23) * SCALE) / hightodouble(r.u[i], TWO52);
  }
  r.anyopen = 0;
  for (int i = 0; i < TOGETHER; ++i) {
    const f64x2 slo = r.x[2 * i] * r.x[2 * i];
    const f64x2 shi = r.x[2 * i + 1] * r.x[2 * i + 1];
    const f32x4 d4 =
        __builtin_convertvector(__builtin_shufflevector(slo, shi, 0, 1, 2, 3), f32x4) - a[i];
    const i32x4 yes = d4 < -4 * LNMARGIN;
    const i32x4 no = d4 > 4 * LNMARGIN;
    r.take[i] = lanebits(yes);
    r.open[i] = lanebits(~(yes | no));
    r.anyopen |= r.open[i];
  }
}

// The lanes left open whose pairs the verdict as written accepts, taken.
[[gnu::noinline]] void byverdict(Round& r) {
  for (int g = 0; g < TOGETHER; ++g) {
    double x[4];
    store(x, r.x[2 * g]);
    store(x + 2, r.x[2 * g + 1]);
    for (unsigned m = r.open[g]; m != 0; m &= m - 1) {
      const int i = std::countr_zero(m);
      if (verdict(static_cast<double>(r.u[g][i]) * UNIT, 0.25 * (x[i] * x[i]))) {
        r.take[g] |= 1u << i;
      }
    }
  }
}

// For each set of a group's accepted lanes, the slots that lanes 1, 2 and 3
// are written to (lane 0's is 0), and the number accepted.
constexpr std::array<std::array<std::uint8_t, 4>, 16> SLOTS = [] {
  std::array<std::array<std::uint8_t, 4>, 16> s{};
  for (unsigned t = 0; t < 16; ++t) {
    for (int i = 0; i < 4; ++i) {
      s[t][static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::popcount(t & ((2u << i) - 1)));
    }
  }
  return s;
}();

// The accepted candidates of a group from `at` on. Every candidate is
// written at the tail, which moves on past the accepted ones only: in lane
// order, so that an accepted one is written last to its slot.
inline double* put(double* at, f64x2 lo, f64x2 hi, unsigned take) {
  const std::array<std::uint8_t, 4>& slot = SLOTS[take];
  at[0] = lo[0];
  at[slot[0]] = lo[1];
  at[slot[1]] = hi[0];
  at[slot[2]] = hi[1];
  return at + slot[3];
}

std::uint32_t sharev128(const std::int32_t* units, int first, Batches&, double* ring,
                        std::uint32_t tail) {
  // The share's deviates go straight onto the ring where all it could give
  // fits before the ring's end; otherwise they are put round it at the end.
  const std::uint32_t from = tail % Randn::RING;
  double spill[Batches::SHARE];
  double* const start = from + Batches::SHARE <= Randn::RING ? ring + from : spill;
  double* at = start;
  for (int p = first; p < first + Batches::SHARE; p += 4 * TOGETHER) {
    Round r;
    judge(units, p, r);
    if (r.anyopen != 0) [[unlikely]] {
      byverdict(r);
    }
    for (int i = 0; i < TOGETHER; ++i) at = put(at, r.x[2 * i], r.x[2 * i + 1], r.take[i]);
  }
  const auto n = static_cast<std::uint32_t>(at - start);
  if (start == spill) [[unlikely]] {
    for (std::uint32_t k = 0; k < n; ++k) ring[(from + k) % Randn::RING] = spill[k];
  }
  return tail + n;
}

// The sequence runs in a local row, the 97 values before it in front, so
// that both lags are plain loads and the lag table is read and written once.
// It is kept there modulo 2^32, of which its own modulus 2^24 is a factor,
// and reduced as it is delivered and put back. The carries come from their
// closed form, a row of CHUNK at a time.
void fillv128(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
  constexpr int FRONT = 100;  // whole lanes before the new values
  alignas(16) std::uint32_t x[FRONT + Ranmar::STASH];
  std::memcpy(x + FRONT - 97, lag + Ranmar::PAD, 97 * sizeof(std::int32_t));
  const u32x4 low = u32x4{} + (ONE - 1);
  for (int at = 0; at < Ranmar::STASH; at += Ranmar::CHUNK) {
    const int n = Ranmar::STASH - at < Ranmar::CHUNK ? Ranmar::STASH - at : Ranmar::CHUNK;
    std::uint32_t* s = x + FRONT + at;
    for (int k = 0; k < n; k += 4) {
      const u32x4 v = load<u32x4>(s + k - 97) - load<u32x4>(s + k - 33);
      store(s + k, v);
      i32x4 c = carry - load<i32x4>(CFALL.data() + k);
      c += (c >> 31) & CMOD;
      store(out + at + k, (v - reinterpret_cast<u32x4>(c)) & low);
    }
    carry = wrap(carry - CFALL[static_cast<std::size_t>(n - 1)], CMOD);
  }
  for (int i = 0; i < 97; ++i) {
    lag[Ranmar::PAD + i] = static_cast<std::int32_t>(x[FRONT + Ranmar::STASH - 97 + i] & (ONE - 1));
  }
}

}  // namespace

extern const Form V128;
const Form V128 = {"v128", "", fillv128, {sharev128}};

void neglnv128(const std::int32_t* k, float* out) {
  i32x4 in[TOGETHER] = {load<i32x4>(k)};
  f32x4 a[TOGETHER];
  neglnf4(in, a);
  store(out, a[0] * 0.25f);
}

}  // namespace ewma::forms
