// The normal generator's exact test h <= -ln u takes the C library's
// logarithm, and libraries differ in its last bit: the mingw-w64 one and
// glibc's disagree by an ulp for about 15000 of the 2^24 possible u. The
// verdicts, and so the bits of every run, stay the same on every platform
// because no pair of uniforms gives an h that close to -ln u.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ewma {
namespace {

constexpr double UNIT = 1.0 / 16777216.0;

// h as the generator forms it, for |v - 0.5| = m units: x = (v - 0.5) s / u,
// h = x^2 / 4, rounded step by step. It grows with m.
double hof(double u, std::int32_t m) {
  const double x = (m * UNIT) * 1.71552777 / u;
  return 0.25 * (x * x);
}

// Doubles between a and b, both positive.
std::int64_t ulps(double a, double b) {
  std::int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  return ia > ib ? ia - ib : ib - ia;
}

// For every u, the largest h at or below -ln u and the smallest above it lie
// more than MARGIN doubles away from it (the closest, at u = 11507698 * 2^-24,
// is 114 away with glibc's logarithm). So any logarithm within MARGIN ulps
// of this library's (the C libraries in use are within one of the true value)
// accepts and rejects exactly the same pairs.
TEST(Verdict, NoPairLiesWithinUlpsOfTheLogarithm) {
  constexpr std::int64_t MARGIN = 8;
  constexpr std::int32_t MMAX = 1 << 23;  // |v - 0.5| at its largest
  std::int64_t closest = INT64_MAX;
  std::int32_t atk = 0;
  for (std::int32_t k = 1; k < (1 << 24); ++k) {
    const double u = k * UNIT;
    const double t = -std::log(u);
    if (hof(u, MMAX) <= t) continue;  // every pair at this u passes
    // The largest m with h(m) <= t, from the real solution m = 2u sqrt(t)/s
    // and then the steps that rounding may need.
    auto m = static_cast<std::int32_t>(2.0 * u * std::sqrt(t) / 1.71552777 / UNIT);
    while (m > 0 && hof(u, m) > t) --m;
    while (m < MMAX && hof(u, m + 1) <= t) ++m;
    const std::int64_t below = ulps(t, hof(u, m)), above = ulps(hof(u, m + 1), t);
    const std::int64_t near = below < above ? below : above;
    if (near < closest) {
      closest = near;
      atk = k;
    }
  }
  EXPECT_GT(closest, MARGIN) << "u = " << atk << " * 2^-24";
}

}  // namespace
}  // namespace ewma
