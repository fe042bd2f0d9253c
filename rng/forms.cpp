#include "rng/forms.h"
#include "rng/forms_testing.h"

#include <cmath>

namespace ewma::forms {

// The wider forms exist on x86-64 only; elsewhere every level is the base
// form, and cpulevel() never reports another.
#if defined(__x86_64__)

Fill fill(Level level) {
  switch (level) {
    case Level::avx512:
      return fill512;
    case Level::avx2:
      return fillavx2;
    case Level::base:
      break;
  }
  return fillv128;
}

const Normal& normal(Level level) {
  switch (level) {
    case Level::avx512:
      return NORMAL512;
    case Level::avx2:
      return NORMALAVX2;
    case Level::base:
      break;
  }
  return NORMALV128;
}

#else

Fill fill(Level) { return fillv128; }
const Normal& normal(Level) { return NORMALV128; }

// Never called: there is no 512-bit form here, and its test skips.
void neglnf16(const std::int32_t* k, float* out) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(-std::log(k[i] / 16777216.0));
}

#endif

}  // namespace ewma::forms
