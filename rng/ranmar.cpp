#include "rng/ranmar.h"

#include <algorithm>
#include <utility>

#include "rng/forms.h"

namespace ewma {

// The generator's values, carry, step and modulus are all multiples of 2^-24
// below 1, so its additions and subtractions are exact in double precision
// and the stream depends on the seeds alone. Held as whole numbers of 2^-24
// the same arithmetic is plain integer arithmetic, which is what runs here:
//   x(n) = x(n-97) - x(n-33)                  (mod 2^24)
//   c(n) = c(n-1) - 7654321                   (mod 16777213)
//   value(n) = (x(n) - c(n)) * 2^-24          (mod 2^24 before scaling)
// x(n) depends on x(n-33) at the nearest, so a pass computes up to 33
// values at once, and c(n) has the closed form c(0) - n * 7654321.

namespace {

constexpr std::int32_t CSTART = 362436;
constexpr double UNIT = 1.0 / 16777216.0;

}  // namespace

Ranmar::Ranmar(Clock clock) : clock_(std::move(clock)), fill_(forms::useform().fill) {}

void clockseeds(const ClockVals& vals, std::int32_t& seed1, std::int32_t& seed2) {
  seed1 = 1;
  seed2 = 1;
  for (std::int32_t v : vals) {
    if (v > 0) {
      seed1 = static_cast<std::int32_t>((std::int64_t{seed1} * 3089 + v) % 31327);
      seed2 = static_cast<std::int32_t>((std::int64_t{seed2} * 3089 + v) % 30071);
    }
  }
}

void Ranmar::setup(std::int32_t& seed1, std::int32_t& seed2) {
  if (seed1 == 0 && seed2 == 0) clockseeds(clock_(), seed1, seed2);

  // Seeds are used as given, unchecked; the remainders keep every product
  // below 179 * 179, so no value of them can overflow.
  std::int32_t i = (seed1 / 177) % 177 + 2;
  std::int32_t j = seed1 % 177 + 2;
  std::int32_t k = (seed2 / 169) % 178 + 1;
  std::int32_t l = seed2 % 169;
  // Table entry p (1..97) is the 24-bit fraction built from the p-th run of
  // 24 steps; the lag arithmetic reads entry 97 first, so entry p is x(-p).
  for (int p = 1; p <= 97; ++p) {
    std::int32_t s = 0;
    for (int bit = 23; bit >= 0; --bit) {
      const std::int32_t m = (((i * j) % 179) * k) % 179;
      i = j;
      j = k;
      k = m;
      l = (53 * l + 1) % 169;
      if ((l * m) % 64 >= 32) s |= std::int32_t{1} << bit;
    }
    hist_[static_cast<std::size_t>(PAD + 97 - p)] = s;
  }
  carry_ = CSTART;
  ready_ = true;
}

void Ranmar::fill() {
  fill_(hist_.data(), carry_, stash_.data());
  constexpr auto FALL = static_cast<std::int32_t>(std::int64_t{STASH} * forms::CSTEP % forms::CMOD);
  carry_ = forms::wrap(carry_ - FALL, forms::CMOD);
}

void Ranmar::restock() {
  if (next_ == STASH) {
    fill();
    next_ = 0;
  }
}

const std::int32_t* Ranmar::take(int& count) {
  restock();
  const std::int32_t* from = stash_.data() + next_;
  count = std::min(count, STASH - next_);
  next_ += count;
  return from;
}

void Ranmar::units(std::int32_t* out, std::int32_t count, std::int32_t& seed1,
                   std::int32_t& seed2) {
  if (!ready_) setup(seed1, seed2);
  while (count > 0) {
    int n = count;
    const std::int32_t* from = take(n);
    std::copy_n(from, n, out);
    out += n;
    count -= n;
  }
}

int Ranmar::draw(std::int32_t* spare, std::int32_t count, std::int32_t& seed1,
                 std::int32_t& seed2) {
  if (ready_) restock();
  if (!ready_ || STASH - next_ < count) {
    units(spare, count, seed1, seed2);
    return -1;
  }
  const int at = next_;
  next_ += count;
  return at;
}

void Ranmar::ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2) {
  if (!ready_) setup(seed1, seed2);
  while (count > 0) {
    int n = count;
    const std::int32_t* from = take(n);
    for (int k = 0; k < n; ++k) vec[k] = static_cast<double>(from[k]) * UNIT;
    vec += n;
    count -= n;
  }
}

}  // namespace ewma
