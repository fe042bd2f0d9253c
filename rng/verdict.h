#ifndef EWMA_RNG_VERDICT_H_
#define EWMA_RNG_VERDICT_H_

// The normal generator's verdict on a pair, which every form of its loop
// must give, and the reasons why the shortcuts the forms take give it too.
//
// A pair (u, v) of uniforms gives x = (v - 0.5) * SCALE / u and h = x^2 / 4.
// It is accepted when h <= 1 - u (the quick acceptance), turned down when
// h > QB/u + QC (the quick rejection), and otherwise accepted exactly when
// h <= -ln u; a u of 0 is turned down before any of it.

#include <cstdint>

namespace ewma::forms {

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

// The lane forms' exact test. -ln u is approximated in single precision,
// A(u), within LNERROR of the library's logarithm G(u) for every u (a test
// checks every possible u). The quick acceptance h <= 1 - u never accepts a
// pair with h > G (1 - u < G for every u), and the quick rejection h > QB/u
// + QC never turns one down with h < G - 1e-9 (its bound as computed is at
// most 3e-10 below G; both checked for every u), so outside a band of 1e-9
// about G the verdict is h <= G, and a test that tells h from G outside a
// margin wider than its own errors and that band gives the verdict as
// written; the pairs within the margin are left to it (about one pair in a
// thousand).
//
// The 128-bit form decides by d = float(h) - A: accepted where d <
// -LNMARGIN, turned down where d > LNMARGIN. float(h) is within 2^-24 h of h
// and d within 2^-24 |d| of float(h) - A; where |d| > LNMARGIN with h below
// 17 those roundings (1.1e-6), the approximation's error and the band
// together stay below LNMARGIN, and where h is larger d is far beyond every
// bound. So the sign of d is the sign of h - G, and the verdict's.
//
// The avx2 and avx512 forms decide without a division, and divide only for
// the accepted pairs' candidates. With the pair in whole units, k = u 2^24 and
// m = (v - 1/2) 2^24, both exact in single precision, h <= G is (m SCALE)^2
// <= k^2 4G. The pair is decided in single precision, each operation rounded
// on its own, S being SCALEF:
//   D = (m S)^2 - (k k) 4A   against   T = (k k) (4 LNMARGIN):
// accepted where D < -T, turned down where D > T. Each rounding is within
// a relative 2^-24: on the side of h, S and m S (both squared), the square
// and k k (by which both sides are divided); on the side of A the product
// with it; on the margin's the difference and the product with it. So D > T
// gives h - G > LNMARGIN (1 - 2^-23) - 6.01 2^-24 h - 2^-24 (G + LNERROR) -
// LNERROR, and D < -T gives G - h above the same. For h below 17 (G is at
// most 16.7) that is more than LNMARGIN - 121 2^-24 - LNERROR, above the
// band (a test checks the constants); where h is 17 or more, D < -T cannot
// hold, and h > G. A u of 0 gives k k = 0, so T = 0 and D = (m S)^2 >= 0:
// the pair is turned down, or left (v = 1/2) to the verdict, which turns it
// down.
//
// The approximation, which each lane form computes in single precision,
// each operation rounded on its own, needs no division: u = k 2^-24 with k
// in [1, 2^24) as a float is exact, and its bits give k = 2^K z with z in
// [sqrt(1/2), sqrt(2)) by one subtraction of LNOFFSET, sqrt(1/2)'s bits (a
// mantissa at or above sqrt(2)'s borrows nothing and halves z). Then -ln u =
// (24 - K) ln 2 - ln z, and ln(1 + f) = f r(f) for f = z - 1, with r of
// degree 6 interpolating ln(1 + f)/f at the Chebyshev points of f's range
// (within 4.4e-7 there). The avx2 and avx512 forms evaluate r by Estrin's
// scheme, whose chain is half as long, the 128-bit form by Horner's:
//   r = ((c0 - c1 f) + (c2 - c3 f) f^2) + ((c4 - c5 f) + c6 f^2) (f^2 f^2)
//   r = (((((c6 f - c5) f + c4) f - c3) f + c2) f - c1) f + c0
//   4A = (24 - K) * LN2X4 - f r
// The two round differently, and each is checked against LNERROR for every
// u.
// It is formed as 4A, the constants LNPOLY (c6 first) and LN2X4 four times
// their values: a power of two commutes with every rounding, so each step is
// exactly four times its value without the factor, and 4d = float(x^2) - 4A
// is the same comparison as d with the margin four times as wide.
constexpr float LNMARGIN = 1e-5f;
constexpr double LNERROR = 2e-6;  // what the margin allows for the approximation's error
constexpr float SCALEF = static_cast<float>(SCALE);
constexpr std::int32_t LNOFFSET = 0x3F3504F3;
constexpr float LN2X4 = 4 * 0.693147182f;
constexpr float LNPOLY[7] = {4 * 1.165780649e-01f, 4 * 1.857383996e-01f, 4 * 2.052544355e-01f,
                             4 * 2.492033690e-01f, 4 * 3.331356347e-01f, 4 * 5.000087619e-01f,
                             4 * 1.000001073e+00f};

// Whether the pair (u, h) that the screens left open is accepted, by the
// comparisons as written (a u of 0 is turned down), the division and the
// logarithm only where the quick tests leave it: the one verdict every form
// falls back on.
bool verdict(double u, double h);

// The verdict as written on the pair of units k = u 2^24, m = (v - 1/2)
// 2^24, its candidate formed as (m SCALE) / k: x = (v - 0.5) SCALE / u to the
// bit, as v - 0.5 is exact and the scale 2^-24 commutes with the product's
// rounding (it is 0 or at least 1.7 units) and cancels in the quotient.
bool verdictofunits(std::int32_t k, std::int32_t m);
inline double candidate(std::int32_t k, std::int32_t m) {
  return static_cast<double>(m) * SCALE / static_cast<double>(k);
}

}  // namespace ewma::forms

#endif  // EWMA_RNG_VERDICT_H_
