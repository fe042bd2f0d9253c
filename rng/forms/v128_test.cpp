// The 128-bit form against the row form (base); its logarithm is checked for
// every u with the other lane forms' (randn_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "rng/forms.h"

namespace ewma {
namespace {

// A small generator of test units, independent of the program's.
struct Lcg {
  std::uint64_t s;
  std::int32_t next(std::int32_t below) {
    s = s * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::int32_t>((s >> 33) % static_cast<std::uint64_t>(below));
  }
};

// Sets of batches whose pairs range over every u, over small u (large
// candidates), and over u = 0 and v = 1/2 often; the two unused values of
// each batch are not units at all. Each set is taken by both forms, share by
// share, onto rings whose ends their deviates run past.
TEST(V128, SharesGiveTheRowFormsDeviates) {
  constexpr int NUNIT = 100 * Batches::BATCHES + 16;
  Lcg lcg{20111009};
  for (int set = 0; set < 300; ++set) {
    SCOPED_TRACE(set);
    std::vector<std::int32_t> units(NUNIT, -7);
    const std::int32_t ubelow = set % 3 == 0 ? 1 << 24 : set % 3 == 1 ? 1 << 10 : 4;
    for (int p = 0; p < Batches::BATCHES * Batches::PAIRS; ++p) {
      const int at = 2 * p + 2 * (p / Batches::PAIRS);
      units[static_cast<std::size_t>(at)] = lcg.next(ubelow);
      units[static_cast<std::size_t>(at) + 1] =
          set % 5 == 0 ? (1 << 23) + lcg.next(3) - 1 : lcg.next(1 << 24);
    }
    const std::uint32_t start = static_cast<std::uint32_t>(lcg.next(Randn::RING)) + 0xfffff000u;
    std::vector<double> want(Randn::RING + 8, 0.0), got(Randn::RING + 8, 0.0);
    Batches rows{};
    std::uint32_t twant = start, tgot = start;
    for (int s = 0; s < Batches::SHARES; ++s) {
      twant = forms::find("base")->normal.share(units.data(), Batches::SHARE * s, rows, want.data(),
                                                twant);
      tgot = forms::find("v128")->normal.share(units.data(), Batches::SHARE * s, rows, got.data(),
                                               tgot);
      ASSERT_EQ(tgot, twant) << "share " << s;
    }
    for (std::uint32_t t = start; t != twant; ++t) {
      ASSERT_EQ(got[t % Randn::RING], want[t % Randn::RING]) << "deviate " << t - start;
    }
  }
}

// The uniform fill from lag tables of random values, a few stores in a row.
TEST(V128, FillGivesTheRowFormsUniforms) {
  Lcg lcg{9373};
  for (int table = 0; table < 20; ++table) {
    SCOPED_TRACE(table);
    std::vector<std::int32_t> lagwant(Ranmar::LAG, 0), laggot;
    for (int i = 0; i < 97; ++i) {
      lagwant[static_cast<std::size_t>(Ranmar::PAD + i)] = lcg.next(forms::ONE);
    }
    laggot = lagwant;
    std::int32_t carry = lcg.next(forms::CMOD);
    std::vector<std::int32_t> want(Ranmar::STASH + 16), got(Ranmar::STASH + 16);
    for (int round = 0; round < 4; ++round) {
      forms::find("base")->fill(lagwant.data(), carry, want.data());
      forms::find("v128")->fill(laggot.data(), carry, got.data());
      ASSERT_EQ(got, want) << "round " << round;
      ASSERT_TRUE(std::equal(laggot.begin() + Ranmar::PAD, laggot.begin() + Ranmar::PAD + 97,
                             lagwant.begin() + Ranmar::PAD));
      constexpr auto FALL =
          static_cast<std::int32_t>(std::int64_t{Ranmar::STASH} * forms::CSTEP % forms::CMOD);
      carry = forms::wrap(carry - FALL, forms::CMOD);
    }
  }
}

}  // namespace
}  // namespace ewma
