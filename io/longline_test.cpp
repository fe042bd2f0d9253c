// Answer lines of 100 MB, made as they are read and never held whole: each
// is read by the answer rules in bounded memory. Its own executable, since
// it replaces the global allocator to count what the reading allocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

#include "io/console.h"
#include "io/dialogue.h"

namespace {
std::atomic<long long> allocated{0};
}  // namespace

// The replacements pair with each other; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocated += static_cast<long long>(size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ewma {
namespace {

constexpr long long HUGE = 100'000'000;
// Far below the line, far above what reading a line of any length needs.
constexpr long long BOUND = 1 << 20;

// `head`, then `count` copies of `fill`, then `tail`, made as they are read.
class Generated : public std::streambuf {
 public:
  Generated(std::string head, char fill, long long count, std::string tail)
      : head_(std::move(head)), fill_(fill), left_(count), tail_(std::move(tail)) {
    setg(head_.data(), head_.data(), head_.data() + head_.size());
  }

 private:
  int_type underflow() override {
    if (left_ > 0) {
      const long long n = left_ < static_cast<long long>(sizeof block_) ? left_ : sizeof block_;
      left_ -= n;
      std::fill(block_, block_ + n, fill_);
      setg(block_, block_, block_ + n);
    } else if (!tailgiven_) {
      tailgiven_ = true;
      setg(tail_.data(), tail_.data(), tail_.data() + tail_.size());
    }
    return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
  }

  std::string head_;
  char fill_;
  long long left_;
  std::string tail_;
  bool tailgiven_ = false;
  char block_[1 << 16];
};

struct Read {
  double lambda = -1;
  double L = -1;
  int status = 0;
  std::int64_t badchars = 0;
  std::string err;
  long long allocated = 0;
};

// lambda and L read by the dialogue from the generated input.
Read answers(Generated& input) {
  std::istream in(&input);
  std::ostringstream out, err;
  Diagnostics diag(err);
  Console con(in, out, diag);
  Read r;
  const long long before = allocated;
  askreal(con, LAMBDA_PROMPT, r.lambda);
  askreal(con, L_PROMPT, r.L);
  r.allocated = allocated - before;
  r.status = diag.status();
  r.badchars = diag.badchars();
  r.err = err.str();
  return r;
}

TEST(HugeLine, NumberIsReadWholeInBoundedMemory) {
  struct Row {
    const char* what;
    std::string head;
    char fill;
    std::string tail;
    double lambda;
    int status;
  };
  // 1 + 2^-53 lies halfway between 1 and the next double: only a digit
  // 100 MB further on decides that it rounds up.
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  const Row rows[] = {
      {"a digit after 100 MB of zeros decides the rounding", halfway, '0', "1\n0.5\n",
       0x1.0000000000001p0, 0},
      {"without it the tie goes to the even double", halfway, '0', "\n0.5\n", 1.0, 0},
      {"100 MB of blanks before the value", "", ' ', "0.25\n0.5\n", 0.25, 0},
      {"100 MB after the value are dropped, up to the line end", "0.25 ", 'x', "7\n0.5\n", 0.25, 0},
      {"100 MB of digits too large for a double", "1", '9', "\n0.5\n",
       std::numeric_limits<double>::max(), 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Generated input(row.head, row.fill, HUGE, row.tail);
    const Read r = answers(input);
    EXPECT_EQ(r.lambda, row.lambda);
    EXPECT_EQ(r.L, 0.5) << "the next answer is read from the next line";
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_LT(r.allocated, BOUND);
  }
}

TEST(HugeLine, InvalidCharactersAreAllCountedAndFiveShown) {
  constexpr long long N = 20'000'000;  // each one is counted, so fewer
  Generated input("-", 'x', N, "\n0.5\n");
  const Read r = answers(input);
  EXPECT_EQ(r.lambda, 0.0);
  EXPECT_EQ(r.L, 0.5);
  EXPECT_EQ(r.badchars, N);
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("column 6,"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("column 7,"), std::string::npos) << r.err;
  EXPECT_LT(r.allocated, BOUND);
}

TEST(HugeLine, NameKeepsItsFirstCharacters) {
  Generated input("", 'n', HUGE, "\nnext\n");
  std::istream in(&input);
  std::ostringstream out, err;
  Diagnostics diag(err);
  Console con(in, out, diag);
  std::string resname;
  const long long before = allocated;
  askname(con, NAME_PROMPT, resname);
  EXPECT_LT(allocated - before, BOUND);
  EXPECT_EQ(resname, std::string(NAMELEN, 'n'));
  std::string next;
  con.readline(next, NAME_PROMPT, NAMELEN);
  EXPECT_EQ(next, "next");
  EXPECT_EQ(con.lineno(), 2);
}

}  // namespace
}  // namespace ewma
