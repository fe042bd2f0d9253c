#ifndef EWMA_RNG_NEGLN_H_
#define EWMA_RNG_NEGLN_H_

#include "rng/simd.h"

#if defined(__AVX512F__)

namespace ewma {

// -ln u in eight lanes, for the u of the normal generator (multiples of
// 2^-24 in (0, 1)), to within a relative 1e-14 of the library's logarithm:
// close enough to settle the exact test for every pair that is not within
// 1e-12 of a tie, which the library's logarithm then decides. A test checks
// the 1e-14 against the library for every possible u.
//
// u = f * 2^e with f in [0.75, 1.5); ln f = 2 atanh(s) with s = (f-1)/(f+1),
// |s| <= 0.2, by its series up to s^19 (the rest is below 1e-15 of it).
inline __m512d negln(__m512d u) {
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d f = _mm512_getmant_pd(u, _MM_MANT_NORM_p75_1p5, _MM_MANT_SIGN_zero);
  const __m512d e = _mm512_sub_pd(_mm512_getexp_pd(u), _mm512_getexp_pd(f));
  const __m512d s = _mm512_div_pd(_mm512_sub_pd(f, one), _mm512_add_pd(f, one));
  const __m512d s2 = _mm512_mul_pd(s, s);
  // The series in s^2 = z, sum of z^k / (2k+1) for k = 0..9, grouped in
  // powers of z (pairs, then z^2, z^4, z^8) so that its depth is a few
  // operations, not nine.
  const auto term = [&](double c0, double c1) {
    return _mm512_add_pd(_mm512_set1_pd(c0), _mm512_mul_pd(_mm512_set1_pd(c1), s2));
  };
  const __m512d z2 = _mm512_mul_pd(s2, s2);
  const __m512d z4 = _mm512_mul_pd(z2, z2);
  const __m512d z8 = _mm512_mul_pd(z4, z4);
  const __m512d low = _mm512_add_pd(term(1.0, 1.0 / 3), _mm512_mul_pd(term(1.0 / 5, 1.0 / 7), z2));
  const __m512d high =
      _mm512_add_pd(term(1.0 / 9, 1.0 / 11), _mm512_mul_pd(term(1.0 / 13, 1.0 / 15), z2));
  const __m512d p = _mm512_add_pd(_mm512_add_pd(low, _mm512_mul_pd(high, z4)),
                                  _mm512_mul_pd(term(1.0 / 17, 1.0 / 19), z8));
  const __m512d lnf = _mm512_mul_pd(_mm512_mul_pd(s, p), _mm512_set1_pd(2.0));
  const __m512d lnu = _mm512_add_pd(_mm512_mul_pd(e, _mm512_set1_pd(0.6931471805599453)), lnf);
  return _mm512_sub_pd(_mm512_setzero_pd(), lnu);
}

}  // namespace ewma

#endif

#endif  // EWMA_RNG_NEGLN_H_
