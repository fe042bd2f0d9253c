#ifndef EWMA_RNG_FORMS_H_
#define EWMA_RNG_FORMS_H_

// The generators' hot loops, one form per instruction-set level, and the
// constants of the normal generator's verdict that every form shares. Each
// form lives in a file of its own; the generators take the form of their
// level once, when they are made, and call it through these tables.

#include <array>
#include <cstdint>

#include "rng/level.h"
#include "rng/randn.h"

namespace ewma::forms {

// The uniform sequence's arithmetic in units of 2^-24 (see ranmar.cpp).
constexpr std::int32_t ONE = 1 << 24;
constexpr std::int32_t CSTEP = 7654321;
constexpr std::int32_t CMOD = 16777213;

// (k * CSTEP) mod CMOD for k = 1..CHUNK: the carry's fall after k values.
constexpr std::array<std::int32_t, Ranmar::CHUNK> carryfall() {
  std::array<std::int32_t, Ranmar::CHUNK> d{};
  for (int k = 0; k < Ranmar::CHUNK; ++k) {
    d[k] = static_cast<std::int32_t>(static_cast<std::int64_t>(k + 1) * CSTEP % CMOD);
  }
  return d;
}
inline constexpr std::array<std::int32_t, Ranmar::CHUNK> CFALL = carryfall();

// r mod m for r in (-m, m).
inline std::int32_t wrap(std::int32_t r, std::int32_t m) { return r + ((r >> 31) & m); }

// The next Ranmar::STASH values of the uniform sequence into `out`, the lag
// table `lag` (Ranmar's layout) carried on; `carry` is the arithmetic
// sequence before the first of them.
using Fill = void (*)(std::int32_t* lag, std::int32_t carry, std::int32_t* out);

struct Normal {
  // Pairs first..first+Batches::SHARE-1 of the set of batches whose units
  // (100 a batch) are at `units`: their accepted candidates appended in pair
  // order to the ring of Randn::RING slots from `tail` on. Returns the new
  // tail. `rows` is working storage.
  std::uint32_t (*share)(const std::int32_t* units, int first, Batches& rows, double* ring,
                         std::uint32_t tail);
};

Fill fill(Level level);
const Normal& normal(Level level);

// Each level's entries. A wider form's functions carry their instruction set
// as an attribute, on the declaration as on the definition, so that they are
// one function each and nothing else is built for that set (see rows.cpp).
#if defined(__x86_64__)
#define EWMA_AVX2 __attribute__((target("avx2")))
#define EWMA_AVX512 __attribute__((target("avx512f,avx512dq,popcnt,bmi,bmi2")))
#else
#define EWMA_AVX2
#define EWMA_AVX512
#endif
void fillbase(std::int32_t* lag, std::int32_t carry, std::int32_t* out);
EWMA_AVX2 void fillavx2(std::int32_t* lag, std::int32_t carry, std::int32_t* out);
EWMA_AVX512 void fill512(std::int32_t* lag, std::int32_t carry, std::int32_t* out);
extern const Normal NORMALBASE, NORMALAVX2, NORMAL512;
// The 128-bit form (forms/v128.cpp), the base level's on every processor.
void fillv128(std::int32_t* lag, std::int32_t carry, std::int32_t* out);
extern const Normal NORMALV128;

// The lane forms' exact test (the 512-bit and the 128-bit one): the margin it
// decides by, and the error of their single-precision logarithms that the
// margin allows for (see lanes512.cpp).
constexpr float LNMARGIN = 1e-5f;
constexpr double LNERROR = 4e-6;  // what the margin allows for the approximation's error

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

// The one verdict every form falls back on: whether the pair (u, h) that the
// screens left open is accepted, by the comparisons as written (a u of 0 is
// turned down), the division and the logarithm only where the quick tests
// leave it.
bool verdict(double u, double h);

}  // namespace ewma::forms

#endif  // EWMA_RNG_FORMS_H_
