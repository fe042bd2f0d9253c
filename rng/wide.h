#ifndef EWMA_RNG_WIDE_H_
#define EWMA_RNG_WIDE_H_

// The generators' hot loops are built twice on x86-64, for the baseline
// instruction set and for AVX2, and the loader picks the wider form where
// the processor has it, so the default build still runs on any x86-64.
// Both forms give the same bits: each lane does the same IEEE operation, and
// contraction into fused multiply-add is off for every target.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(EWMA_NATIVE)
#define EWMA_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define EWMA_WIDE
#endif

#endif  // EWMA_RNG_WIDE_H_
