#ifndef EWMA_RNG_VERDICT_H_
#define EWMA_RNG_VERDICT_H_

// The normal generator's verdict on a pair, which every form of its loop
// must give, and the reasons why the shortcuts the forms take give it too.
//
// A pair (u, v) of uniforms gives x = (v - 0.5) * SCALE / u and h = x^2 / 4.
// It is accepted when h <= 1 - u (the quick acceptance), turned down when
// h > QB/u + QC (the quick rejection), and otherwise accepted exactly when
// h <= -ln u; a u of 0 is turned down before any of it.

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
// checks every possible u), and the pair is decided by d = float(h) - A:
// accepted where d < -LNMARGIN, turned down where d > LNMARGIN, and left to
// the verdict as written in between (about one pair in a thousand).
//
// Why that is the verdict as written: the quick acceptance h <= 1 - u never
// accepts a pair with h > G (1 - u < G for every u), and the quick rejection
// h > QB/u + QC never turns one down with h < G - 1e-9 (its bound as
// computed is at most 3e-10 below G; both checked for every u), so outside
// a band of 1e-9 the verdict is h <= G. float(h) is within 2^-24 h of h and d
// within 2^-24 |d| of float(h) - A; where |d| > LNMARGIN with h below 17
// those roundings (1.1e-6), the approximation's error and that band together
// stay below LNMARGIN, and where h is larger d is far beyond every bound.
// So the sign of d is the sign of h - G, and the verdict's.
//
// The approximation every lane form computes, operation for operation in
// single precision, each rounded on its own: u = f * 2^e with f in
// [0.75, 1.5); ln f = 2 atanh(s) with s = (f-1)/(f+1), |s| <= 0.2, by its
// series up to s^7 (the rest is below 1.2e-7):
//   z = s*s; p = ((1/7 z + 1/5) z + 1/3) z + 1; A = 0 - (e * 0.693147182 + (s + s) p).
// The forms differ only in how they take f and e from u's bits.
constexpr float LNMARGIN = 1e-5f;
constexpr double LNERROR = 4e-6;  // what the margin allows for the approximation's error

// Whether the pair (u, h) that the screens left open is accepted, by the
// comparisons as written (a u of 0 is turned down), the division and the
// logarithm only where the quick tests leave it: the one verdict every form
// falls back on.
bool verdict(double u, double h);

}  // namespace ewma::forms

#endif  // EWMA_RNG_VERDICT_H_
