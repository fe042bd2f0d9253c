#ifndef EWMA_RNG_LANES_H_
#define EWMA_RNG_LANES_H_

// Portable vectors of two lanes in the baseline instruction set, for code
// that runs two chains of double arithmetic side by side: the compiler's
// vector types, whose lanes each do the scalar operation, rounded alike.
// Kept here with the generators' forms, which own the processor's vector
// operations.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewma::lanes {

using F64x2 = double __attribute__((vector_size(16)));
using I64x2 = std::int64_t __attribute__((vector_size(16)));  // a comparison's lanes: 0 or -1

// |x| in each lane: the sign bit cleared, as std::fabs does.
inline F64x2 abs(F64x2 x) {
  constexpr std::int64_t MAGNITUDE = 0x7fffffffffffffff;
  return reinterpret_cast<F64x2>(reinterpret_cast<I64x2>(x) & I64x2{MAGNITUDE, MAGNITUDE});
}

// Whether any lane of a comparison holds.
inline bool any(I64x2 m) {
#if defined(__SSE2__)
  return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) != 0;
#else
  return (m[0] | m[1]) != 0;
#endif
}

}  // namespace ewma::lanes

#endif  // EWMA_RNG_LANES_H_
