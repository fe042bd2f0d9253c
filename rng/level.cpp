#include "rng/level.h"

#include <algorithm>
#include <atomic>

#include "rng/level_testing.h"

namespace ewma {

namespace {

Level asked() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The 512-bit forms use the mask registers, the 64-bit integer lanes and
  // bit counts; every processor with AVX-512 F and DQ has the rest.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2")) {
    return Level::avx512;
  }
  if (__builtin_cpu_supports("avx2")) return Level::avx2;
#endif
  return Level::base;
}

std::atomic<Level>& current() {
  static std::atomic<Level> level{cpulevel()};
  return level;
}

}  // namespace

const char* levelname(Level level) {
  switch (level) {
    case Level::base:
      return "base";
    case Level::avx2:
      return "avx2";
    case Level::avx512:
      return "avx512";
  }
  return "?";
}

Level cpulevel() {
  static const Level level = asked();
  return level;
}

Level uselevel() { return current().load(std::memory_order_relaxed); }

Level caplevel(Level level) {
  return current().exchange(std::min(level, cpulevel()), std::memory_order_relaxed);
}

}  // namespace ewma
