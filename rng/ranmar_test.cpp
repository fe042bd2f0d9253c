/*
 * Exercises the generator through its public calls and compares values for exact equality, with no
 * tolerance, since each one is a whole multiple of 2^-24. The stream is held against fixed check
 * values, against a plain reference generator and against itself under different call sizes. The
 * remaining tests cover seeding: clock values turned into seeds, when the clock is read, and what
 * is written back. State is set up once per object, so each case that needs a fresh stream builds
 * its own generator.
 */
#include "rng/ranmar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "rng/formtest.h"
#include "testsupport/fakeclock.h"
#include "testsupport/reference.h"

namespace ewma {
namespace {

constexpr double TWO24 = 16777216.0;

// The seeds are taken by value, so seeds derived from the clock are not visible to the caller;
// tests that check the write-back call ranmar directly. Once the generator is set up the seed
// arguments have no effect, so repeated calls simply continue the stream.
std::vector<double> draw(Ranmar& gen, std::int32_t count, std::int32_t s1 = 1802,
                         std::int32_t s2 = 9373) {
  std::vector<double> v(static_cast<std::size_t>(count));
  gen.ranmar(v.data(), count, s1, s2);
  return v;
}

// Every form of the uniform loop, one form at a time.
using RanmarAtForm = AtForm;
INSTANTIATE_TEST_SUITE_P(Forms, RanmarAtForm, everyform(), formparam);

// The check values published with the generator for seeds 1802 and 9373.
TEST_P(RanmarAtForm, PublishedCheckValues) {
  Ranmar gen(noclock);
  draw(gen, 20000);
  // 20000 values are 12 full stores of 1600 and 800 more, so these six are read from the middle of
  // the thirteenth.
  const std::vector<double> next = draw(gen, 6);
  const std::array<double, 6> want = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(next[i] * TWO24, want[i]) << "value " << 20001 + i;
}

// The same stream as the straightforward form, however the calls cut it:
// within a pass, across passes and across refills of the store.
TEST_P(RanmarAtForm, StreamIsTheReferencesInAnyChunking) {
  for (auto [s1, s2] : {std::pair{1802, 9373}, {1, 1}, {31326, 30070}, {12345, 678}}) {
    SCOPED_TRACE(s1);
    Ranmar fast(noclock);
    reference::Ranmar slow;
    std::int32_t a1 = s1, a2 = s2, b1 = s1, b2 = s2;
    std::vector<double> x(2000), y(2000);
    // The running total is 615 before the count of 1000, which takes the last 985 values of the
    // first store and 15 of the next. The opening 0 sets up both generators without consuming a
    // value.
    for (std::int32_t count : {0, 1, 100, 127, 128, 129, 33, 97, 1000, 5, 256, 1600, 2000}) {
      fast.ranmar(x.data(), count, a1, a2);
      slow.ranmar(y.data(), count, b1, b2);
      ASSERT_TRUE(std::equal(x.begin(), x.begin() + count, y.begin())) << count;
    }
  }
}

TEST(Ranmar, SeedsFromClockValues) {
  struct Row {
    ClockVals vals;
    std::int32_t seed1, seed2;
  };
  // Traced for seed1 in the second row: 1 gives 5100 with 2011, then 27755 with 9, then 24532 with
  // the second 9; the zeros change nothing.
  const Row rows[] = {
      {{2011, 9, 9, 120, 10, 20, 30, 400}, 20412, 9540},
      {{2011, 9, 9, 0, 0, 0, 0, 0}, 24532, 15823},
      // A negative or unknown offset is skipped, not mixed in as 0.
      {{2011, 9, 9, -300, 0, 0, 0, 0}, 24532, 15823},
      {{2011, 9, 9, -1, 0, 0, 0, 0}, 24532, 15823},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.vals[3]);
    // Starting from -7 shows that the old contents are overwritten and do not enter the result.
    std::int32_t s1 = -7, s2 = -7;
    clockseeds(row.vals, s1, s2);
    EXPECT_EQ(s1, row.seed1);
    EXPECT_EQ(s2, row.seed2);
  }
}

TEST(Ranmar, ZeroSeedsAreTakenFromTheClockAndWrittenBack) {
  int reads = 0;
  Ranmar gen([&reads] {
    ++reads;
    return clock2011();
  });
  std::int32_t s1 = 0, s2 = 0;
  std::array<double, 10> got{};
  gen.ranmar(got.data(), 10, s1, s2);
  EXPECT_EQ(s1, 20412);
  EXPECT_EQ(s2, 9540);
  gen.ranmar(got.data(), 10, s1, s2);
  EXPECT_EQ(reads, 1);

  // The same stream as seeding with the derived values directly.
  Ranmar direct(noclock);
  std::vector<double> want = draw(direct, 20, 20412, 9540);
  Ranmar again(clock2011);
  std::vector<double> via = draw(again, 20, 0, 0);
  EXPECT_EQ(via, want);
}

TEST(Ranmar, OneNonzeroSeedSkipsTheClock) {
  for (auto [a, b] : {std::pair{5, 0}, std::pair{0, 7}}) {
    Ranmar gen(noclock);
    std::int32_t s1 = a, s2 = b;
    std::array<double, 3> got{};
    gen.ranmar(got.data(), 3, s1, s2);
    EXPECT_EQ(s1, a);
    EXPECT_EQ(s2, b);
  }
}

TEST(Ranmar, FirstCallWithCountZeroSetsUpAndWritesNothing) {
  Ranmar gen(clock2011);
  std::int32_t s1 = 0, s2 = 0;
  double sentinel = -1.0;
  gen.ranmar(&sentinel, 0, s1, s2);
  EXPECT_TRUE(gen.ready());
  EXPECT_EQ(sentinel, -1.0);
  EXPECT_EQ(s1, 20412);
  EXPECT_EQ(s2, 9540);

  Ranmar fresh(noclock);
  // Equal streams here show that the empty call consumed no value; the default seeds passed for
  // gen are ignored because it is already set up.
  EXPECT_EQ(draw(gen, 5), draw(fresh, 5, 20412, 9540));
}

TEST(Ranmar, LaterCallsIgnoreTheSeeds) {
  Ranmar a(noclock), b(noclock);
  draw(a, 1);
  draw(b, 1);
  std::int32_t s1 = 0, s2 = 0;  // would mean "read the clock" on a first call
  std::vector<double> va(7), vb(7);
  a.ranmar(va.data(), 7, s1, s2);
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(s2, 0);
  std::int32_t t1 = 31000, t2 = 29000;
  b.ranmar(vb.data(), 7, t1, t2);
  EXPECT_EQ(t1, 31000);
  EXPECT_EQ(va, vb);
}

TEST(Ranmar, SplitCallsMatchOneCall) {
  Ranmar whole(noclock);
  const std::vector<double> want = draw(whole, 250);
  // All 250 values fit in one store, so these cuts test the read position carried between calls,
  // not refilling.
  for (std::int32_t a : {1, 50, 97, 100, 249}) {
    SCOPED_TRACE(a);
    Ranmar split(noclock);
    std::vector<double> got = draw(split, a);
    const std::vector<double> rest = draw(split, 250 - a);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, want);
  }
}

TEST(Ranmar, ValuesAreMultiplesOfTwoToMinus24BelowOne) {
  Ranmar gen(noclock);
  // 200000 values take 125 fills of the store.
  const std::vector<double> v = draw(gen, 200000);
  for (double x : v) {
    ASSERT_GE(x, 0.0);
    ASSERT_LE(x, 1.0 - 1.0 / TWO24);
    ASSERT_EQ(std::floor(x * TWO24), x * TWO24);
  }
}

}  // namespace
}  // namespace ewma
