// The memory the chart holds at once, counted by replacing the process's
// allocation: it is the same for a thousand rows and for twenty thousand,
// in every form of data (but for the few bytes a longer number's text
// takes), so a file of any length is charted in bounded memory; and Phase I
// alone grows with its M.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "chart/program.h"

namespace {
// Each block carries its size before it, so that its release is counted.
constexpr std::size_t HEAD = 16;
std::atomic<long long> live{0}, peak{0};
}  // namespace

// The replacements pair with each other; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  char* p = static_cast<char*>(std::malloc(size + HEAD));
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, &size, sizeof size);
  const long long now = live += static_cast<long long>(size);
  for (long long was = peak; now > was && !peak.compare_exchange_weak(was, now);) {
  }
  return p + HEAD;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - HEAD;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  live -= static_cast<long long>(size);
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace ewma::chart {
namespace {

// Rows made as they are read, never held whole: `n` rows of `row(i)`.
class Rows : public std::streambuf {
 public:
  Rows(std::string header, long n, std::string (*row)(long)) : n_(n), row_(row) {
    line_ = std::move(header);
    setg(line_.data(), line_.data(), line_.data() + line_.size());
  }

 protected:
  int_type underflow() override {
    if (i_ >= n_) return traits_type::eof();
    line_ = row_(i_++);
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }

 private:
  long n_, i_ = 0;
  std::string (*row_)(long);
  std::string line_;
};

class Discard : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

std::string value(long i) { return std::to_string(10 + i % 7 * 0.25) + "\n"; }
std::string keyed(long i) { return "lot " + std::to_string(i / 3) + "," + value(i); }

// The peak of memory held while charting `n` rows, beyond what was held before.
long long peakof(std::vector<std::string> args, const std::string& header, long n,
                 std::string (*row)(long)) {
  Rows data(header, n, row);
  Discard sink;
  std::istream in(&data);
  std::ostream out(&sink), err(&sink);
  const long long before = live;
  peak = before;
  args.push_back("-");
  EXPECT_NE(chartmain(args, in, out, err), UNUSABLE);
  return peak - before;
}

TEST(ChartMemory, HeldTheSameForAnyLength) {
  const std::vector<std::string> chart = {"--lambda", "0.1", "--L", "2.7", "--phase1", "20"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = chart;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string header;
    std::string (*row)(long);
  } cases[] = {
      {"individuals as CSV", with({"--csv"}), "x\n", value},
      {"individuals as a table", with({}), "x\n", value},
      {"subgroups of 5", with({"--subgroup", "5", "--csv"}), "x\n", value},
      {"subgroups by a key", with({"--group", "lot", "--csv"}), "lot,x\n", keyed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const long long shorter = peakof(c.args, c.header, 1000, c.row);
    const long long longer = peakof(c.args, c.header, 20000, c.row);
    EXPECT_GE(longer, shorter);
    EXPECT_LE(longer, shorter + 64);
    EXPECT_LT(longer, 1 << 20);
  }
  // Phase I is held: 5000 points take more than 20 do.
  EXPECT_GT(
      peakof({"--lambda", "0.1", "--L", "2.7", "--phase1", "5000", "--csv"}, "x\n", 6000, value),
      peakof(with({"--csv"}), "x\n", 6000, value) + 5000 * 8);
}

}  // namespace
}  // namespace ewma::chart
