#include "rng/randn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "rng/forms.h"
#include "rng/level.h"

namespace ewma {
namespace {

ClockVals noclock() {
  ADD_FAILURE() << "clock read although seeds were given";
  return {};
}

std::vector<double> deviates(Randn& gen, std::int32_t n) {
  std::int32_t s1 = 1802, s2 = 9373;
  std::vector<double> z(static_cast<std::size_t>(std::max(n, 0)));
  gen.randn(z.data(), n, s1, s2);
  return z;
}

// The ratio-of-uniforms method walked pair by pair over a plain uniform
// stream: which pair the k-th deviate is accepted at, and its value.
struct Walk {
  std::vector<double> z;
  std::vector<long> pair;  // 1-based number of the accepting pair
};
Walk walk(std::int32_t n) {
  Ranmar uni(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<double, 100> batch{};
  Walk w;
  long pairs = 0;
  int pos = 98;  // 0-based index of the next pair's first value
  while (static_cast<std::int32_t>(w.z.size()) < n) {
    if (pos >= 98) {
      uni.ranmar(batch.data(), 100, s1, s2);
      pos = 0;
    }
    const double u = batch[pos], v = batch[pos + 1];
    pos += 2;
    ++pairs;
    if (u == 0.0) continue;
    const double x = (v - 0.5) * 1.71552777 / u;
    const double h = 0.25 * (x * x);
    const bool accept = h <= 1.0 - u || (!(h > 0.259 / u + 0.350927217) && !(h > -std::log(u)));
    if (accept) {
      w.z.push_back(x);
      w.pair.push_back(pairs);
    }
  }
  return w;
}

double round9(double x) { return std::round(x * 1e9) / 1e9; }

// Published first deviates for seeds 1802 and 9373 (nine decimals).
TEST(Randn, PublishedFirstDeviates) {
  Randn gen(noclock);
  const std::vector<double> z = deviates(gen, 1000);
  const double want[] = {-0.154486479, 0.267734950, -0.467572196, 0.590099913, 1.665005490};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(round9(z[i]), want[i]) << "deviate " << i + 1;
  EXPECT_EQ(round9(z[999]), 1.828142649);
}

TEST(Randn, ThousandthDeviateComesFromPair1361) {
  const Walk w = walk(1000);
  EXPECT_EQ(w.pair[999], 1361);
  Randn gen(noclock);
  EXPECT_EQ(deviates(gen, 1000), w.z);
}

TEST(Randn, NonPositiveCountTouchesNothing) {
  Randn gen(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  double sentinel = 42.0;
  gen.randn(&sentinel, 0, s1, s2);
  gen.randn(&sentinel, -5, s1, s2);
  EXPECT_EQ(sentinel, 42.0);
  EXPECT_FALSE(gen.uniform().ready()) << "no uniform may be drawn";

  deviates(gen, 3);
  gen.randn(&sentinel, 0, s1, s2);
  Randn fresh(noclock);
  std::vector<double> want = deviates(fresh, 7);
  std::vector<double> got = deviates(gen, 4);
  EXPECT_EQ(got, std::vector<double>(want.begin() + 3, want.end()));
}

TEST(Randn, SplitCallsMatchOneCall) {
  Randn whole(noclock);
  const std::vector<double> want = deviates(whole, 300);
  for (std::int32_t a : {1, 48, 49, 50, 137, 299}) {
    SCOPED_TRACE(a);
    Randn split(noclock);
    std::vector<double> got = deviates(split, a);
    const std::vector<double> rest = deviates(split, 300 - a);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, want);
  }
}

TEST(Randn, WritesOnlyTheEntriesAskedFor) {
  Randn gen(noclock);
  std::vector<double> z(20, 7.0);
  std::int32_t s1 = 1802, s2 = 9373;
  gen.randn(z.data(), 10, s1, s2);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(z[i], 7.0);
}

// Work done ahead of demand is delivered in its place in the stream, and
// none is done before the stream has started.
TEST(Randn, WorkAheadLeavesTheStreamAsItIs) {
  Randn plain(noclock), eager(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  eager.ahead(s1, s2);
  EXPECT_FALSE(eager.uniform().ready());
  std::vector<double> want(40000), got(40000);
  plain.randn(want.data(), 40000, s1, s2);
  std::int32_t done = 0;
  for (std::int32_t n : {1, 100, 7, 4000, 35, 0, 20000}) {
    eager.randn(got.data() + done, n, s1, s2);
    done += n;
    for (int k = 0; k < n % 300 + 3 * n; ++k) eager.ahead(s1, s2);
  }
  eager.randn(got.data() + done, 40000 - done, s1, s2);
  EXPECT_EQ(got, want);
}

// The bounds that settle most exact tests without the logarithm,
// 2(1 - u)/(1 + u) < -ln u < (1/u - u)/2 with a relative slack of 1e-9,
// hold against the library's logarithm for every uniform there is.
TEST(Randn, LogarithmBoundsHoldForEveryUniform) {
  double closest = 1.0;
  for (std::int32_t k = 1; k < (1 << 24); ++k) {
    const double u = k / 16777216.0;
    const double minuslog = -std::log(u);
    const double below = 2.0 * (1.0 - u) * (1.0 - 1e-9) / (1.0 + u);
    const double above = (1.0 - u * u) * (1.0 + 1e-9) / (2.0 * u);
    ASSERT_LT(below, minuslog) << k;
    ASSERT_GT(above, minuslog) << k;
    closest = std::min({closest, (minuslog - below) / minuslog, (above - minuslog) / minuslog});
  }
  EXPECT_GT(closest, 0.9e-9);
}

// A copy carries the whole state: both continue the same stream.
TEST(Randn, CopyContinuesTheSameStream) {
  Randn gen(noclock);
  deviates(gen, 77);
  Randn copy = gen;
  EXPECT_EQ(deviates(copy, 200), deviates(gen, 200));
}

// Moments of 200000 deviates; the bounds are several standard errors wide
// (SE of the mean 0.0022, of the variance 0.0032, of the tail share 0.0005).
TEST(Randn, StandardNormalMoments) {
  Randn gen(noclock);
  const std::vector<double> z = deviates(gen, 200000);
  double sum = 0, sq = 0;
  long tail = 0;
  for (double x : z) {
    sum += x;
    sq += x * x;
    if (std::fabs(x) > 1.96) ++tail;
  }
  const double n = static_cast<double>(z.size());
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(sq / n - mean * mean, 1.0, 0.02);
  EXPECT_NEAR(static_cast<double>(tail) / n, 0.05, 0.0025);
}

// The lane form of -ln u against the library's logarithm for every possible
// u: within the relative 1e-14 that the exact test's margin of 1e-12 relies on.
TEST(Randn, LaneLogarithmMatchesTheLibraryForEveryUniform) {
  if (cpulevel() < Level::avx512) GTEST_SKIP() << "the processor lacks avx512";
  double worst = 0.0;
  double u[8];
  double got[8];
  for (std::int32_t k = 1; k < (1 << 24); k += 8) {
    for (int i = 0; i < 8; ++i) u[i] = std::min(k + i, (1 << 24) - 1) / 16777216.0;
    forms::negln8(u, got);
    for (int i = 0; i < 8; ++i) {
      const double want = -std::log(u[i]);
      const double rel = std::fabs(got[i] - want) / want;
      ASSERT_LE(rel, 1e-14) << "u = " << u[i];
      worst = std::max(worst, rel);
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", worst);
  RecordProperty("worst", text);
}

}  // namespace
}  // namespace ewma
