// The generators' loops in 128-bit lanes, written once with the compiler's
// vector types: SSE2 on x86-64, NEON on aarch64, and whatever the target's
// baseline has elsewhere. Nothing here needs more than the baseline, so this
// is the base level's form on every processor. Every load and store is
// unaligned, through memcpy.
#include <bit>
#include <cstdint>
#include <cstring>

#include "rng/forms.h"
#include "rng/forms_testing.h"

namespace ewma::forms {

namespace {

typedef std::int32_t i32x4 __attribute__((vector_size(16)));
typedef std::int32_t i32x2 __attribute__((vector_size(8)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef float f32x2 __attribute__((vector_size(8)));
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
#else
  const i32x4 w = m & i32x4{1, 2, 4, 8};
  return static_cast<unsigned>(w[0] | w[1] | w[2] | w[3]);
#endif
}

// -ln u for u = k 2^-24 in single precision, without a division: k in
// [1, 2^24) as a float is exact, and its bits give k = 2^K z with z in
// [sqrt(1/2), sqrt(2)) by one subtraction (the offset is sqrt(1/2)'s bits:
// a mantissa at or above sqrt(2)'s borrows nothing and halves z). Then
// -ln u = (24 - K) ln 2 - ln z, ln(1 + f) = f r(f) for f = z - 1, with r of
// degree 6 interpolating ln(1 + f)/f at the Chebyshev points of f's range
// (within 4.4e-7 there). A test checks every u against LNERROR.
inline f32x4 neglnf(i32x4 k) {
  const i32x4 ix = reinterpret_cast<i32x4>(__builtin_convertvector(k, f32x4)) - 0x3F3504F3;
  const f32x4 e = __builtin_convertvector(24 - (ix >> 23), f32x4);
  const f32x4 f = reinterpret_cast<f32x4>((ix & 0x7FFFFF) + 0x3F3504F3) - 1.0f;
  f32x4 r = f * 1.165780649e-01f - 1.857383996e-01f;
  r = r * f + 2.052544355e-01f;
  r = r * f - 2.492033690e-01f;
  r = r * f + 3.331356347e-01f;
  r = r * f - 5.000087619e-01f;
  r = r * f + 1.000001073e+00f;
  return e * 0.693147182f - f * r;
}

// The candidates and verdicts of four pairs: x of pairs 0, 1 in lo and 2, 3
// in hi, a bit per pair accepted, and one per pair the lanes left open.
struct Quad {
  f64x2 lo, hi;
  unsigned take, open;
  i32x4 u;
};

// Four pairs from pair p of the set on; pairs past the end of p's batch lie
// one pair further on, after its two unused values.
inline void loadquad(const std::int32_t* units, int p, i32x4& w0, i32x4& w1) {
  const int b = p / PAIRS;
  const std::int32_t* at = units + 2 * p + 2 * b;
  if (PAIRS * (b + 1) - p >= 4) [[likely]] {
    w0 = load<i32x4>(at);
    w1 = load<i32x4>(at + 4);
    return;
  }
  std::int32_t g[8];
  for (int j = 0; j < 4; ++j) {
    const int q = p + j;
    const std::int32_t* from = units + 2 * q + 2 * (q / PAIRS);
    g[2 * j] = from[0];
    g[2 * j + 1] = from[1];
  }
  w0 = load<i32x4>(g);
  w1 = load<i32x4>(g + 4);
}

// The exact test in four lanes, by d = float(h) - A(u) with A the -ln u
// above: accepted where d < -LNMARGIN, turned down where d > LNMARGIN, left
// to the verdict as written in between. That is the verdict as written, by
// the reasoning of the 512-bit form (lanes512.cpp): A is within LNERROR of
// the library's logarithm, which the margin allows for with the rounding of
// h and d, and outside a band of 1e-9 about -ln u the verdict is h <= -ln u.
// A u of 0 makes x infinite, which turns the pair down, or NaN (v = 1/2),
// which leaves it open for the verdict, which turns it down.
inline Quad judge(const std::int32_t* units, int p) {
  i32x4 w0, w1;
  loadquad(units, p, w0, w1);
  const i32x4 k = __builtin_shufflevector(w0, w1, 0, 2, 4, 6);
  const i32x4 m = __builtin_shufflevector(w0, w1, 1, 3, 5, 7) - (1 << 23);
  // x = (v - 0.5) * SCALE / u as ((v - 2^23) * SCALE) / u in units of 2^-24:
  // v - 0.5 is exact either way, the product is 0 or at least 1.7 units so
  // that the scale commutes with its rounding, and it cancels in the quotient.
  const f64x2 ulo = __builtin_convertvector(__builtin_shufflevector(k, k, 0, 1), f64x2);
  const f64x2 uhi = __builtin_convertvector(__builtin_shufflevector(k, k, 2, 3), f64x2);
  const f64x2 mlo = __builtin_convertvector(__builtin_shufflevector(m, m, 0, 1), f64x2);
  const f64x2 mhi = __builtin_convertvector(__builtin_shufflevector(m, m, 2, 3), f64x2);
  Quad q;
  q.lo = (mlo * SCALE) / ulo;
  q.hi = (mhi * SCALE) / uhi;
  q.u = k;
  const f64x2 hlo = 0.25 * (q.lo * q.lo);
  const f64x2 hhi = 0.25 * (q.hi * q.hi);
  const f32x4 hf = __builtin_shufflevector(__builtin_convertvector(hlo, f32x2),
                                           __builtin_convertvector(hhi, f32x2), 0, 1, 2, 3);
  const f32x4 d = hf - neglnf(k);
  const i32x4 yes = d < -LNMARGIN;
  const i32x4 no = d > LNMARGIN;
  q.take = lanebits(yes);
  q.open = lanebits(~(yes | no));
  return q;
}

// The lanes of `open` whose pairs the verdict as written accepts.
[[gnu::noinline]] unsigned byverdict(const Quad& q, unsigned open) {
  double x[4];
  store(x, q.lo);
  store(x + 2, q.hi);
  unsigned take = 0;
  for (unsigned m = open; m != 0; m &= m - 1) {
    const int i = std::countr_zero(m);
    if (verdict(static_cast<double>(q.u[i]) * UNIT, 0.25 * (x[i] * x[i]))) take |= 1u << i;
  }
  return take;
}

// The accepted candidates of q onto the ring's tail. Every candidate is
// written at the tail, which moves on past the accepted ones only.
inline std::uint32_t put(double* ring, std::uint32_t tail, const Quad& q) {
  const std::uint32_t p = tail % Randn::RING;
  double* at = ring + p;
  const unsigned t = q.take;
  *at = q.lo[0];
  at += t & 1;
  *at = q.lo[1];
  at += (t >> 1) & 1;
  *at = q.hi[0];
  at += (t >> 2) & 1;
  *at = q.hi[1];
  at += t >> 3;
  const auto n = static_cast<std::uint32_t>(at - (ring + p));
  // Lanes past the end of the ring land in its spare slots: move them round.
  if (p + n > Randn::RING) [[unlikely]] {
    for (std::uint32_t i = Randn::RING; i < p + n; ++i) ring[i - Randn::RING] = ring[i];
  }
  return tail + n;
}

// Groups judged together, so that their chains overlap.
constexpr int TOGETHER = 4;
static_assert(Batches::SHARE % (4 * TOGETHER) == 0, "a share is whole rounds of groups");

std::uint32_t sharev128(const std::int32_t* units, int first, Batches&, double* ring,
                        std::uint32_t tail) {
  for (int p = first; p < first + Batches::SHARE; p += 4 * TOGETHER) {
    Quad g[TOGETHER];
    unsigned open = 0;
    for (int i = 0; i < TOGETHER; ++i) {
      g[i] = judge(units, p + 4 * i);
      open |= g[i].open;
    }
    if (open != 0) [[unlikely]] {
      for (Quad& q : g) {
        if (q.open != 0) q.take |= byverdict(q, q.open);
      }
    }
    for (const Quad& q : g) tail = put(ring, tail, q);
  }
  return tail;
}

}  // namespace

// The sequence runs in a local row, the 97 values before it in front, so
// that both lags are plain loads and the lag table is read and written once.
// The carries come from their closed form, a row of CHUNK at a time.
void fillv128(std::int32_t* lag, std::int32_t carry, std::int32_t* out) {
  constexpr int FRONT = 100;  // whole lanes before the new values
  alignas(16) std::int32_t x[FRONT + Ranmar::STASH];
  std::memcpy(x + FRONT - 97, lag + Ranmar::PAD, 97 * sizeof(std::int32_t));
  const i32x4 low = i32x4{} + (ONE - 1);
  for (int at = 0; at < Ranmar::STASH; at += Ranmar::CHUNK) {
    const int n = Ranmar::STASH - at < Ranmar::CHUNK ? Ranmar::STASH - at : Ranmar::CHUNK;
    std::int32_t* s = x + FRONT + at;
    for (int k = 0; k < n; k += 4) {
      const i32x4 v = (load<i32x4>(s + k - 97) - load<i32x4>(s + k - 33)) & low;
      store(s + k, v);
      i32x4 c = carry - load<i32x4>(CFALL.data() + k);
      c += (c >> 31) & CMOD;
      store(out + at + k, (v - c) & low);
    }
    carry = wrap(carry - CFALL[static_cast<std::size_t>(n - 1)], CMOD);
  }
  std::memcpy(lag + Ranmar::PAD, x + FRONT + Ranmar::STASH - 97, 97 * sizeof(std::int32_t));
}

const Normal NORMALV128 = {sharev128};

void neglnv128(const std::int32_t* k, float* out) { store(out, neglnf(load<i32x4>(k))); }

}  // namespace ewma::forms
