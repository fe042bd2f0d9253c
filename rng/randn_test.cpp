#include "rng/randn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "rng/forms.h"
#include "rng/forms_testing.h"
#include "rng/formtest.h"
#include "testsupport/fakeclock.h"
#include "testsupport/reference.h"

namespace ewma {
namespace {

std::vector<double> deviates(Randn& gen, std::int32_t n) {
  std::int32_t s1 = 1802, s2 = 9373;
  std::vector<double> z(static_cast<std::size_t>(std::max(n, 0)));
  gen.randn(z.data(), n, s1, s2);
  return z;
}

double round9(double x) { return std::round(x * 1e9) / 1e9; }

// Every form of the normal generator, one form at a time.
using RandnAtForm = AtForm;
INSTANTIATE_TEST_SUITE_P(Forms, RandnAtForm, everyform(), formparam);

// Published first deviates for seeds 1802 and 9373 (nine decimals).
TEST_P(RandnAtForm, PublishedFirstDeviates) {
  Randn gen(noclock);
  const std::vector<double> z = deviates(gen, 1000);
  const double want[] = {-0.154486479, 0.267734950, -0.467572196, 0.590099913, 1.665005490};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(round9(z[i]), want[i]) << "deviate " << i + 1;
  EXPECT_EQ(round9(z[999]), 1.828142649);
}

// The straightforward form looks at 1361 pairs for the first 1000 deviates.
TEST_P(RandnAtForm, ThousandthDeviateComesFromPair1361) {
  reference::Randn slow;
  std::int32_t s1 = 1802, s2 = 9373;
  std::vector<double> want(1000);
  slow.randn(want.data(), 1000, s1, s2);
  EXPECT_EQ(slow.pairs(), 1361);
  Randn gen(noclock);
  EXPECT_EQ(deviates(gen, 1000), want);
}

// The same stream as the straightforward form, however the calls cut it:
// within a batch, across the batches made together and across the ring.
TEST_P(RandnAtForm, StreamIsTheReferencesInAnyChunking) {
  for (auto [s1, s2] : {std::pair{1802, 9373}, {1, 1}, {31326, 30070}, {12345, 678}}) {
    SCOPED_TRACE(s1);
    Randn fast(noclock);
    reference::Randn slow;
    std::int32_t a1 = s1, a2 = s2, b1 = s1, b2 = s2;
    std::vector<double> x(100000), y(100000);
    for (std::int32_t n : {100000, 1, 35, 36, 0, 49, 500, 7, 4096, 100000, 3}) {
      fast.randn(x.data(), n, a1, a2);
      slow.randn(y.data(), n, b1, b2);
      ASSERT_TRUE(std::equal(x.begin(), x.begin() + n, y.begin())) << n;
    }
  }
}

// A u of exactly 0 turns its pair down. It comes about once in 2^24 pairs:
// find the first batch of the stream that has one and compare past it.
TEST_P(RandnAtForm, PairWithZeroUIsRejected) {
  Ranmar scan(noclock);
  std::int32_t s1 = 1802, s2 = 9373;
  std::array<std::int32_t, 100> batch{};
  long batches = 0;
  bool found = false;
  while (!found) {
    scan.units(batch.data(), 100, s1, s2);
    ++batches;
    for (int i = 0; i < 98 && !found; i += 2) found = batch[static_cast<std::size_t>(i)] == 0;
  }
  // Deviates enough to pass that batch: fewer than 49 per batch.
  const std::int32_t n = static_cast<std::int32_t>(49 * batches);
  Randn fast(noclock);
  reference::Randn slow;
  std::int32_t a1 = 1802, a2 = 9373, b1 = 1802, b2 = 9373;
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  fast.randn(x.data(), n, a1, a2);
  slow.randn(y.data(), n, b1, b2);
  EXPECT_TRUE(x == y);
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
TEST_P(RandnAtForm, WorkAheadLeavesTheStreamAsItIs) {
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

// What the lane forms' exact test relies on besides their logarithm, for
// every possible u (a u of 0 is turned down before it): the quick acceptance
// bound 1 - u below the library's logarithm, and the quick rejection bound
// as computed at most 3e-10 below it.
TEST(Randn, QuickBoundsHoldForEveryUniform) {
  double under = 0.0;
  for (std::int32_t k = 1; k < (1 << 24); ++k) {
    const double u = k / 16777216.0;
    const double exact = -std::log(u);
    ASSERT_LT(1.0 - u, exact) << "u = " << u;
    under = std::max(under, exact - (forms::QB / u + forms::QC));
  }
  EXPECT_LE(under, 3e-10);
}

// The lane forms' single-precision -ln u for every possible u, in each
// lane form this processor runs (the 128-bit form runs on every one): within
// LNERROR of the library's logarithm, with a margin that covers that, the
// roundings of either exact test in lanes (the division-free one's, 121
// 2^-24 for h below 17, cover the other's) and the quick rejection's
// shortfall.
TEST(Randn, LaneLogarithmIsWithinItsErrorForEveryUniform) {
  ASSERT_GT(static_cast<double>(forms::LNMARGIN), forms::LNERROR + 121 * 0x1p-24 + 1e-9);
  struct Lanes {
    const char* form;
    int width;
    void (*neglnf)(const std::int32_t*, float*);
  };
  const Lanes lanes[] = {
      {"v128", 4, forms::neglnv128}, {"avx2", 8, forms::neglnf8}, {"avx512", 16, forms::neglnf16}};
  std::string worst, lacked;
  for (const Lanes& w : lanes) {
    if (!forms::supported(*forms::find(w.form))) {
      lacked += lacked.empty() ? w.form : std::string(", ") + w.form;
      continue;
    }
    double most = 0.0;
    std::int32_t k[16];
    float got[16];
    for (std::int32_t from = 0; from < (1 << 24); from += 16) {
      for (int i = 0; i < 16; ++i) k[i] = std::max(from + i, 1);
      for (int i = 0; i < 16; i += w.width) w.neglnf(k + i, got + i);
      for (int i = 0; i < 16; ++i) {
        const double exact = -std::log(k[i] / 16777216.0);
        ASSERT_LE(std::fabs(got[i] - exact), forms::LNERROR)
            << w.form << ", u = " << k[i] << " * 2^-24";
        most = std::max(most, std::fabs(got[i] - exact));
      }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s%s %.3g", worst.empty() ? "" : ", ", w.form, most);
    worst += text;
  }
  RecordProperty("worst", worst);
  if (!lacked.empty()) RecordProperty("lacks", lacked);
}

}  // namespace
}  // namespace ewma
