// Counts every allocation of the process, to show that a cell allocates
// nothing: all storage is fixed before the grid starts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "rng/randn.h"
#include "sim/runcell.h"
#include "testsupport/fakeclock.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair with each other; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ewma {
namespace {

TEST(RunCell, AllocatesNothing) {
  auto ws = std::make_unique<Workspace>();
  Randn gen(clock2011);
  std::int32_t s1 = 0, s2 = 0;
  const Chart chart = makechart(0.1, 2.814);
  ws->xmean.fill(0.0);
  const long before = allocations;
  Tally first, second;
  // The first cell of a run: the clock is read, the limits tabulated.
  runcell(chart, 0, *ws, first, gen, s1, s2);
  ws->xmean.fill(0.5);
  runcell(chart, 25, *ws, second, gen, s1, s2);
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(first.ndetect, NTRIAL);
}

}  // namespace
}  // namespace ewma
