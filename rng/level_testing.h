#ifndef EWMA_RNG_LEVEL_TESTING_H_
#define EWMA_RNG_LEVEL_TESTING_H_

#include "rng/level.h"

namespace ewma {

// For tests: generators made from now on take `level`, or cpulevel() where
// that is lower. Returns the level they took until now.
Level caplevel(Level level);

// Caps the level for the life of the object, then puts the one before back.
class LevelCap {
 public:
  explicit LevelCap(Level level) : before_(caplevel(level)) {}
  ~LevelCap() { caplevel(before_); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;

 private:
  Level before_;
};

}  // namespace ewma

#endif  // EWMA_RNG_LEVEL_TESTING_H_
