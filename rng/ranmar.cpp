#include "rng/ranmar.h"

#include <utility>

namespace ewma {

// All table entries, carry, cstep and cmod are multiples of 2^-24 below 1,
// so every addition and subtraction below is exact in double precision: the
// stream depends on the seeds alone, never on rounding.

Ranmar::Ranmar(Clock clock) : clock_(std::move(clock)) {}

void clockseeds(const ClockVals& vals, std::int32_t& seed1, std::int32_t& seed2) {
  seed1 = 1;
  seed2 = 1;
  for (std::int32_t v : vals) {
    if (v > 0) {
      // 31326 * 3089 + v stays far below 2^31 for any clock value we read.
      seed1 = static_cast<std::int32_t>((std::int64_t{seed1} * 3089 + v) % 31327);
      seed2 = static_cast<std::int32_t>((std::int64_t{seed2} * 3089 + v) % 30071);
    }
  }
}

void Ranmar::setup(std::int32_t& seed1, std::int32_t& seed2) {
  if (seed1 == 0 && seed2 == 0) clockseeds(clock_(), seed1, seed2);

  std::int32_t i = (seed1 / 177) % 177 + 2;
  std::int32_t j = seed1 % 177 + 2;
  std::int32_t k = (seed2 / 169) % 178 + 1;
  std::int32_t l = seed2 % 169;
  for (double& entry : utab_) {
    double s = 0.0;
    double t = 0.5;
    for (int bit = 0; bit < 24; ++bit) {
      std::int32_t m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s = s + t;
      t = t * 0.5;
    }
    entry = s;
  }
  carry_ = 362436.0 / 16777216.0;
  cstep_ = 7654321.0 / 16777216.0;
  cmod_ = 16777213.0 / 16777216.0;
  ilag_ = 97;
  jlag_ = 33;
  ready_ = true;
}

void Ranmar::ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2) {
  if (!ready_) setup(seed1, seed2);
  for (std::int32_t n = 0; n < count; ++n) {
    double r = utab_[ilag_ - 1] - utab_[jlag_ - 1];
    if (r < 0.0) r = r + 1.0;
    utab_[ilag_ - 1] = r;
    if (--ilag_ == 0) ilag_ = 97;
    if (--jlag_ == 0) jlag_ = 97;
    carry_ = carry_ - cstep_;
    if (carry_ < 0.0) carry_ = carry_ + cmod_;
    r = r - carry_;
    if (r < 0.0) r = r + 1.0;
    vec[n] = r;
  }
}

}  // namespace ewma
