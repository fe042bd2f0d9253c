#ifndef EWMA_RNG_SIMD_H_
#define EWMA_RNG_SIMD_H_

// The processor's vector operations, for the forms built for a wider
// instruction set than the baseline (their functions carry it as an
// attribute). GCC 12 reports its own placeholder operands in these headers as
// uninitialised when the operations are inlined; the placeholders are never
// read.
#if defined(__x86_64__) && defined(__clang__)
#include <immintrin.h>
#elif defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#endif  // EWMA_RNG_SIMD_H_
