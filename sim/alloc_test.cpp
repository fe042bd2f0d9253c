// Counts every allocation of the process, to show that a cell allocates
// nothing: all storage is fixed before the grid starts; and refuses them
// from a given one on, to show that a run out of memory says so.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "io/console.h"
#include "rng/randn.h"
#include "sim/run.h"
#include "sim/runcell.h"
#include "testsupport/fakeclock.h"
#include "testsupport/testfiles.h"

namespace {
std::atomic<long> allocations{0};
// When not 0: the allocation of this number, and every one after it, fails,
// as when the memory has run out.
std::atomic<long> failfrom{0};
}  // namespace

// The replacements pair with each other; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  const long n = ++allocations;
  if (failfrom != 0 && n >= failfrom) throw std::bad_alloc();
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

// Console lines or diagnostics kept in a buffer of fixed size, so that the
// stream itself needs no memory while the run's allocations fail.
class Fixed : public std::streambuf {
 public:
  Fixed() { setp(buf_.data(), buf_.data() + buf_.size()); }
  std::string text() const { return std::string(pbase(), pptr()); }

 private:
  std::array<char, 1 << 16> buf_;
};

struct Ran {
  int status = -1;
  long allocations = 0;
  std::string out, err;
  bool hasfile = false;
  std::string file;
};

using Runner = std::function<int(std::istream&, std::ostream&, std::ostream&)>;

// A run of `input` with every allocation from its `fail`-th on refused
// (none when 0), its result file read back from `path`.
Ran failingrun(const Runner& runner, const std::string& input, const std::string& path, long fail) {
  std::filesystem::remove(path);
  std::istringstream in(input);
  auto outbuf = std::make_unique<Fixed>(), errbuf = std::make_unique<Fixed>();
  std::ostream out(outbuf.get()), err(errbuf.get());
  Ran r;
  const long before = allocations;
  failfrom = fail == 0 ? 0 : before + fail;
  r.status = runner(in, out, err);
  failfrom = 0;
  r.allocations = allocations - before;
  r.out = outbuf->text();
  r.err = errbuf->text();
  r.hasfile = std::filesystem::exists(path);
  if (r.hasfile) r.file = readfile(path);
  return r;
}

// Whichever allocation fails first, at start, in the dialogue, in preparing
// the result file or in making a report line: the run ends with status 16
// and says why, not by std::terminate and never as the end of the input.
// What it showed and wrote up to then is the start of the whole run's
// console and file, in whole lines.
TEST(Run, MemoryRunningOutAnywhereEndsTheRunWithItsReport) {
  const std::string report =
      "ewma-arl: error: the run ran out of memory\newma-arl: execution ends\n";
  TempDir dir;
  const std::string path = dir.path() + "/r.txt";
  const std::string input = "0.1\n2.814\n" + path + "\n";
  // The trials left out, which allocate nothing: the run is its dialogue,
  // its result file and its report lines.
  const CellRunner nocell = [](const Chart&, std::int32_t, Workspace&, Tally&) {};
  const Runner notrials = [&](std::istream& in, std::ostream& out, std::ostream& err) {
    return run(in, out, err, nocell);
  };
  failingrun(notrials, input, path, 0);  // what is made once per process is made
  const Ran whole = failingrun(notrials, input, path, 0);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_TRUE(whole.file.ends_with("\r\n"));
  ASSERT_GT(whole.allocations, 0);
  for (long fail = 1; fail <= whole.allocations; ++fail) {
    // Those of the start, the dialogue, the result file and the first
    // cells, and those of the last cell and a half: the cells between make
    // the same ones.
    if (fail > 64 && fail <= whole.allocations - 16) continue;
    SCOPED_TRACE(testing::Message() << "allocation " << fail << " of " << whole.allocations);
    const Ran r = failingrun(notrials, input, path, fail);
    ASSERT_EQ(r.status, FATAL_STATUS);
    ASSERT_EQ(r.err, report);
    EXPECT_TRUE(whole.out.starts_with(r.out)) << r.out;
    if (r.hasfile) {
      EXPECT_TRUE(whole.file.starts_with(r.file));
      EXPECT_TRUE(r.file.ends_with("\r\n")) << "a partial line";
    }
  }
  // The run with its generator, made first: a clock too large to be held
  // in place makes the generator's copy of it the run's first allocation.
  const ClockVals vals = clock2011();
  const Clock clock = [vals] { return vals; };
  const Runner program = [&](std::istream& in, std::ostream& out, std::ostream& err) {
    return run(in, out, err, clock);
  };
  for (const long fail : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "with the generator, allocation " << fail);
    const Ran r = failingrun(program, input, path, fail);
    EXPECT_EQ(r.status, FATAL_STATUS);
    EXPECT_EQ(r.err, report);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.hasfile);
  }
}

}  // namespace
}  // namespace ewma
