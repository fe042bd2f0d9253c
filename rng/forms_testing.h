#ifndef EWMA_RNG_FORMS_TESTING_H_
#define EWMA_RNG_FORMS_TESTING_H_

#include <cstdint>

#include "rng/forms.h"

namespace ewma::forms {

// For tests: the lane forms' single-precision -ln u for u = k[i] * 2^-24
// into out[i], i = 0..15 (avx512) or 0..7 (avx2). Only where the processor
// supports the form.
EWMA_AVX512 void neglnf16(const std::int32_t* k, float* out);
EWMA_AVX2 void neglnf8(const std::int32_t* k, float* out);

// The 128-bit form's -ln u the same way, for i = 0..3; on every processor.
void neglnv128(const std::int32_t* k, float* out);

}  // namespace ewma::forms

#endif  // EWMA_RNG_FORMS_TESTING_H_
