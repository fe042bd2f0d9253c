// Every form of the normal generator's verdict fed chosen pairs at the edges
// of whatever decides it: the quick bounds, each screen's margin, the exact
// test and its single-precision margin, and u = 0. Random streams almost
// never come that close.
#include "rng/forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "rng/formtest.h"
#include "testsupport/reference.h"

namespace ewma {
namespace {

constexpr double TWO24 = 16777216.0;

struct Pair {
  std::int32_t u, v;  // units of 2^-24
};

double hof(Pair p) {
  const double u = p.u / TWO24, v = p.v / TWO24;
  const double x = (v - 0.5) * forms::SCALE / u;
  return 0.25 * (x * x);
}

// The `keep` pairs of smallest score(h, T(u), u), among the v on either side of
// where h = T(u), for x of either sign and u over all its values (a stride of
// them, which still leaves many pairs within 1e-12 of a tie).
using Score = std::function<double(double h, double t, double u)>;
std::vector<Pair> nearest(const std::function<double(double)>& target, const Score& score, int keep,
                          std::int32_t from = 1, std::int32_t to = 1 << 24,
                          std::int32_t stride = 5) {
  using Scored = std::pair<double, Pair>;
  const auto worse = [](const Scored& a, const Scored& b) { return a.first < b.first; };
  std::priority_queue<Scored, std::vector<Scored>, decltype(worse)> best(worse);
  for (std::int32_t ku = from; ku < to; ku += stride) {
    const double u = ku / TWO24;
    const double t = target(u);
    const double reach = 2.0 * std::sqrt(t) * u * TWO24 / forms::SCALE;  // v - 2^23 where h = t
    if (!(reach < (1 << 23) - 1)) continue;
    for (double side : {-1.0, 1.0}) {
      const auto v0 = static_cast<std::int32_t>(std::floor((1 << 23) + side * reach));
      for (std::int32_t kv : {v0, v0 + 1}) {
        const Pair p{ku, kv};
        const double s = score(hof(p), t, u);
        if (static_cast<int>(best.size()) < keep) {
          best.push({s, p});
        } else if (s < best.top().first) {
          best.pop();
          best.push({s, p});
        }
      }
    }
  }
  std::vector<Pair> out;
  for (; !best.empty(); best.pop()) out.push_back(best.top().second);
  return out;
}

double tie(double h, double t) { return std::fabs(h / t - 1.0); }
Score closest() {
  return [](double h, double t, double) { return tie(h, t); };
}
Score band(double margin) {
  return [margin](double h, double t, double) { return std::fabs(tie(h, t) - margin); };
}

// The edge pairs, found once for all forms.
const std::vector<Pair>& edges() {
  static const std::vector<Pair> all = [] {
    std::vector<Pair> e;
    const auto add = [&e](std::vector<Pair> more) { e.insert(e.end(), more.begin(), more.end()); };
    const auto quickaccept = [](double u) { return 1.0 - u; };
    const auto quickreject = [](double u) { return forms::QB / u + forms::QC; };
    const auto lower = [](double u) { return 2.0 * (1.0 - u) / (1.0 + u); };
    const auto upper = [](double u) { return (1.0 / u - u) / 2.0; };
    const auto exact = [](double u) { return -std::log(u); };
    add(nearest(quickaccept, closest(), 24));
    add(nearest(quickreject, closest(), 24));
    add(nearest(quickreject, band(1e-12), 24));
    add(nearest(lower, closest(), 16));
    add(nearest(lower, band(1e-9), 24));
    add(nearest(upper, closest(), 16));
    add(nearest(upper, band(1e-9), 24));
    add(nearest(exact, closest(), 32));
    add(nearest(exact, band(1e-9), 16));
    // Either side of the single-precision test's margin, which is absolute.
    add(nearest(
        exact,
        [](double h, double t, double) { return std::fabs(std::fabs(h - t) - forms::LNMARGIN); },
        32));
    // Near u = 0.259 the quick rejection bound lies up to 3e-10 below -ln u:
    // a pair between the two is turned down by the bound alone. The pairs
    // closest to that gap, every u there.
    add(nearest(
        exact,
        [](double h, double t, double u) {
          const double bound = forms::QB / u + forms::QC;
          return h <= bound ? bound - h : h > t ? h - t : 0.0;
        },
        16, 4345000, 4346000, 1));
    // u = 0 with x NaN (v = 1/2) and either infinity; the smallest and largest u.
    for (std::int32_t kv : {0, 1 << 23, (1 << 24) - 1}) e.push_back({0, kv});
    for (std::int32_t kv : {0, 1, 1 << 23, (1 << 23) + 1, (1 << 24) - 1}) {
      e.push_back({1, kv});
      e.push_back({(1 << 24) - 1, kv});
    }
    return e;
  }();
  return all;
}

using VerdictAtForm = AtForm;
INSTANTIATE_TEST_SUITE_P(Forms, VerdictAtForm, everyform(), formparam);

TEST_P(VerdictAtForm, EdgePairsGetTheVerdictAsWritten) {
  const std::vector<Pair>& e = edges();
  constexpr int NPAIR = Batches::BATCHES * Batches::PAIRS;
  ASSERT_LE(e.size(), static_cast<std::size_t>(NPAIR));
  // A set of batches with the edge pairs in order, then again from the
  // start; the two unused values of each batch are not units at all, so a
  // form that read them would show it.
  std::vector<std::int32_t> units(100 * Batches::BATCHES + 16, -1);
  std::vector<Pair> pairs;
  for (int p = 0; p < NPAIR; ++p) {
    const Pair q = e[static_cast<std::size_t>(p) % e.size()];
    const int at = 2 * p + 2 * (p / Batches::PAIRS);
    units[static_cast<std::size_t>(at)] = q.u;
    units[static_cast<std::size_t>(at) + 1] = q.v;
    pairs.push_back(q);
  }
  std::vector<double> want;
  for (const Pair& q : pairs) {
    double x = 0.0;
    if (reference::accepts(q.u / TWO24, q.v / TWO24, x)) want.push_back(x);
  }
  ASSERT_GT(want.size(), 0u);
  ASSERT_LT(want.size(), pairs.size());

  const forms::Normal& form = forms::useform().normal;
  Batches rows{};
  // A ring whose end the deviates run past, to see them moved round.
  std::vector<double> ring(Randn::RING + 8, 0.0);
  const std::uint32_t start = Randn::RING - 5;
  std::uint32_t tail = start;
  for (int s = 0; s < Batches::SHARES; ++s) {
    tail = form.share(units.data(), Batches::SHARE * s, rows, ring.data(), tail);
  }
  ASSERT_EQ(tail - start, want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(ring[(start + k) % Randn::RING], want[k]) << "deviate " << k;
  }
}

// For every u, the pairs on either side of the tie h = -ln u, which no
// bound can tell and every form must leave to the verdict as written, and
// on either side of both edges of the lane forms' margin, where their test
// is nearest its errors: put through every form this processor runs, a set
// of batches at a time, against the steps as written. The sign of v - 1/2
// does not change h, so only v >= 1/2 is taken.
TEST(Verdict, PairsAtTheTieAndTheMarginGetTheVerdictAsWrittenForEveryUniform) {
  std::vector<const forms::Form*> run;
  for (const forms::Form* f : forms::table()) {
    if (forms::supported(*f)) run.push_back(f);
  }
  constexpr int NPAIR = Batches::BATCHES * Batches::PAIRS;
  constexpr std::int32_t MMAX = (1 << 23) - 1;  // v - 1/2 at its largest, in units
  std::vector<std::int32_t> units(100 * Batches::BATCHES + 16, -1);
  std::vector<double> want, ring(Randn::RING + 8);
  Batches rows{};
  int npair = 0;
  long sets = 0;
  const auto flush = [&] {
    for (const forms::Form* f : run) {
      SCOPED_TRACE(f->name);
      const std::uint32_t start = static_cast<std::uint32_t>(sets * 997) % Randn::RING;
      std::uint32_t tail = start;
      for (int s = 0; s < Batches::SHARES; ++s) {
        tail = f->normal.share(units.data(), Batches::SHARE * s, rows, ring.data(), tail);
      }
      ASSERT_EQ(tail - start, want.size()) << "set " << sets;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(ring[(start + i) % Randn::RING], want[i]) << "set " << sets << ", deviate " << i;
      }
    }
    want.clear();
    npair = 0;
    ++sets;
  };
  for (std::int32_t k = 1; k < (1 << 24) && !HasFatalFailure(); ++k) {
    const double u = k / TWO24;
    const double g = -std::log(u);
    const auto hof = [u](std::int32_t m) {
      const double x = ((m + (1 << 23)) / TWO24 - 0.5) * forms::SCALE / u;
      return 0.25 * (x * x);
    };
    const double margin = forms::LNMARGIN;
    for (double t : {g, g - margin, g + margin}) {
      if (hof(0) > t || hof(MMAX) <= t) continue;
      // The largest m with h <= t, from m = 2u sqrt(t)/SCALE 2^24 and the
      // steps that rounding may need.
      auto m = std::min(MMAX, static_cast<std::int32_t>(2.0 * k * std::sqrt(t) / forms::SCALE));
      while (hof(m) > t) --m;
      while (m < MMAX && hof(m + 1) <= t) ++m;
      for (std::int32_t mm : {m, m + 1}) {
        if (mm > MMAX) continue;
        const double h = hof(mm);
        const bool accept = h <= 1.0 - u || (!(h > forms::QB / u + forms::QC) && !(h > g));
        const int at = 2 * npair + 2 * (npair / Batches::PAIRS);
        units[static_cast<std::size_t>(at)] = k;
        units[static_cast<std::size_t>(at) + 1] = mm + (1 << 23);
        if (accept) want.push_back(((mm + (1 << 23)) / TWO24 - 0.5) * forms::SCALE / u);
        if (++npair == NPAIR) flush();
      }
    }
  }
  // The last set filled up with pairs of candidate 0, which are accepted.
  while (npair > 0 && !HasFatalFailure()) {
    const int at = 2 * npair + 2 * (npair / Batches::PAIRS);
    units[static_cast<std::size_t>(at)] = 1;
    units[static_cast<std::size_t>(at) + 1] = 1 << 23;
    want.push_back(0.0);
    if (++npair == NPAIR) flush();
  }
  RecordProperty("sets", static_cast<int>(sets));
}

// The edges are where they should be: some pairs within 1e-12 of a tie of
// each test, so that the verdict as written is what decides them.
TEST(Verdict, EdgePairsComeWithinATieOfEachTest) {
  int exact = 0, reject = 0;
  for (const Pair& p : edges()) {
    if (p.u == 0) continue;
    const double u = p.u / TWO24, h = hof(p);
    if (tie(h, -std::log(u)) < 1e-12) ++exact;
    if (tie(h, forms::QB / u + forms::QC) < 1e-12) ++reject;
  }
  EXPECT_GE(exact, 8);
  EXPECT_GE(reject, 8);
}

}  // namespace
}  // namespace ewma
