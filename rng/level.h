#ifndef EWMA_RNG_LEVEL_H_
#define EWMA_RNG_LEVEL_H_

namespace ewma {

// The instruction-set levels the generators' hot loops are built for, in
// order of width. Every level gives the same bits: each lane does the same
// IEEE operation, and fused multiply-add is off for every one of them.
enum class Level { base, avx2, avx512 };

// "base", "avx2" or "avx512".
const char* levelname(Level level);

// The widest level this processor runs; base on every processor that is not
// x86-64. Asked once, at start-up.
Level cpulevel();

// The level a generator made now takes: cpulevel(), unless a test has capped
// it lower. A generator keeps the level it was made with.
Level uselevel();

}  // namespace ewma

#endif  // EWMA_RNG_LEVEL_H_
