/*
 * Checks the console, the diagnostics and the two ask functions by feeding input bytes and
 * comparing values, console text, reports and status. Session wires one run over string streams;
 * tests that need a stream to refuse, fail or log its flushes build the Console over a streambuf
 * of their own. A fatal condition shows as the Stop that stopstatus turns into a number. Status,
 * line number and the count of invalid characters belong to a run, so the table tests build fresh
 * objects for each row, while the tests of limits and line order ask twice in one run.
 */
#include "io/dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <ios>
#include <limits>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>

#include "io/console_testing.h"

namespace ewma {
namespace {

// Exactly representable in binary, so EXPECT_EQ on it is reliable. It is also negative, so the
// sign check in AnswerForms would notice a variable overwritten with a zero or a positive number.
constexpr double UNSET = -7.25;  // shows that an answer left the variable alone
constexpr double DMAX = std::numeric_limits<double>::max();

int count(const std::string& text, std::string_view what) {
  int n = 0;
  for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

// Matches the first line of a report only: the second line starts with "ewma-arl: " but carries no
// kind, so each report counts once. This counts the warnings written, not the invalid characters
// met.
int warnings(const std::string& err) { return count(err, "ewma-arl: warning: "); }
int errors(const std::string& err) { return count(err, "ewma-arl: error: "); }

// One run's console over in-memory streams.
struct Session {
  // Members are built in the order they are declared, not in the order listed here. `diag` keeps a
  // reference to `err`, and `con` is built from `in`, `out` and `diag`, so `con` has to stay last
  // and `err` ahead of `diag`.
  explicit Session(std::string input) : in(std::move(input)), con(in, out, diag) {}
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Diagnostics diag{err};
  Console con;
};

// Collects what reaches it only when it is flushed, into a log shared by
// several streams: shows the order in which lines were made visible.
class FlushLog : public std::stringbuf {
 public:
  explicit FlushLog(std::string& log) : log_(log) {}
  // Reached through ostream::flush. Emptying the buffer after the copy means the next flush adds
  // only newer text; without it earlier lines would be logged again. Returning 0 reports success,
  // where -1 would put the stream in a bad state.
  int sync() override {
    log_ += str();
    str("");
    return 0;
  }

 private:
  std::string& log_;
};

TEST(Console, WritelineDropsTheLineControlCharacter) {
  Session s("");
  s.con.writeline(" Enter lambda  :  ");
  // A lone control character and an empty line both come out as an empty line, so `writeline` must
  // accept a line that has no first column to drop.
  s.con.writeline(" ");
  s.con.writeline("");
  s.con.writeline("1abc");
  EXPECT_EQ(s.out.str(), "Enter lambda  :  \n\n\nabc\n");
}

TEST(Console, LinesAndDiagnosticsAppearInTheOrderMade) {
  std::string log;
  FlushLog outbuf(log), errbuf(log);
  std::ostream out(&outbuf), err(&errbuf);
  std::istringstream in("1x5\n");
  Diagnostics diag(err);
  Console con(in, out, diag);
  con.writeline(" first");
  EXPECT_EQ(log, "first\n");  // visible without anyone flushing
  out << "pending";           // written around the console, not yet flushed
  diag.error("late");
  // "pending" comes ahead of the report although the test neither flushes `out` nor calls
  // `flushfirst`: a Console built over `out` and `diag` is expected to have arranged that order
  // already.
  EXPECT_EQ(log, "first\npendingewma-arl: error: late\newma-arl: execution continues\n");
  double v = 0;
  askreal(con, L_PROMPT, v);
  EXPECT_EQ(log.substr(log.find("Enter")),
            "Enter L :  \newma-arl: warning: invalid character 'x' in a number at the prompt "
            "\"Enter L :  \", input line 1, column 2, taken as the digit 0\newma-arl: a standard "
            "correction was applied; execution continues\n");
}

// A console that takes nothing, as a full disk or a closed descriptor does.
class Refusing : public std::streambuf {
  // Both output paths fail, single characters through `overflow` and blocks through `xsputn`, so
  // the result does not depend on which one the stream uses. `sync` is left alone, so the failure
  // comes from writing and not from the flush itself.
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Console, LinesThatCannotBeWrittenEndTheRun) {
  Refusing buf;
  std::ostream out(&buf);
  std::istringstream in("0.1\n");
  std::ostringstream err;
  Diagnostics diag(err);
  Console con(in, out, diag);
  double v = UNSET;
  // `askreal` writes its prompt before it reads, so the Stop leaves it while "0.1" is still unread
  // in `in`.
  EXPECT_EQ(stopstatus([&] { askreal(con, LAMBDA_PROMPT, v); }), FATAL_STATUS);
  EXPECT_EQ(v, UNSET) << "no answer is read once the prompt is lost";
  EXPECT_EQ(err.str(),
            "ewma-arl: error: the console lines cannot be written to standard output\n"
            "ewma-arl: execution ends\n");
}

// Input that gives `good` and then fails, as a disk, a pipe or the memory
// can fail under a read.
class Failing : public std::streambuf {
 public:
  Failing(std::string good, std::function<void()> fail) : good_(std::move(good)), fail_(fail) {
    // The get area must point into the member `good_`, not into the constructor's parameter, which
    // is gone once construction ends. No copy is made later, so the pointers stay valid as long as
    // the object.
    setg(good_.data(), good_.data(), good_.data() + good_.size());
  }

 private:
  // Called once the good bytes are used up. The rows' `fail_` throws, so the return is reached
  // only by a `fail_` that comes back, which would look like a plain end of input.
  int_type underflow() override {
    fail_();
    return traits_type::eof();
  }
  std::string good_;
  std::function<void()> fail_;
};

TEST(Console, FailingReadIsReportedAndNeverTakenForTheEnd) {
  struct Row {
    const char* what;
    std::string good;
    std::function<void()> fail;
    std::string report;
  };
  const Row rows[] = {
      {"a read error at the start of a line", "0.1\n",
       [] { throw std::ios_base::failure("read", std::error_code(EIO, std::generic_category())); },
       std::string("at the prompt \"Enter L :  \", input line 2: ") + std::strerror(EIO)},
      {"a read error inside a line", "0.1\n2.",
       [] {
         throw std::ios_base::failure("read", std::error_code(EISDIR, std::generic_category()));
       },
       std::string("at the prompt \"Enter L :  \", input line 2: ") + std::strerror(EISDIR)},
      {"no memory for the read", "0.1\n", [] { throw std::bad_alloc(); },
       std::string("at the prompt \"Enter L :  \", input line 2: ") + std::strerror(ENOMEM)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Failing input(row.good, row.fail);
    std::istream in(&input);
    std::ostringstream out, err;
    Diagnostics diag(err);
    Console con(in, out, diag);
    double lambda = UNSET, L = UNSET;
    const int status = stopstatus([&] {
      askreal(con, LAMBDA_PROMPT, lambda);
      askreal(con, L_PROMPT, L);
    });
    EXPECT_EQ(status, FATAL_STATUS);
    EXPECT_EQ(lambda, 0.1);
    // Matters most for the row that fails after "2.": the bytes already read must not pass for a
    // last line without a line end, which would set L to 2.
    EXPECT_EQ(L, UNSET);
    EXPECT_EQ(err.str(), "ewma-arl: error: standard input cannot be read " + row.report +
                             "\newma-arl: execution ends\n");
  }
}

TEST(Diagnostics, StatusIsTheHighestLevelReached) {
  std::ostringstream err;
  Diagnostics diag(err);
  EXPECT_EQ(diag.status(), 0);
  diag.warning("w");
  EXPECT_EQ(diag.status(), 4);
  diag.error("e");
  EXPECT_EQ(diag.status(), 8);
  // A warning after an error must not bring the level back from 8 to 4.
  diag.warning("w");
  EXPECT_EQ(diag.status(), 8);
  EXPECT_EQ(stopstatus([&] { diag.fatal("f"); }), FATAL_STATUS);
  EXPECT_EQ(
      err.str(),
      "ewma-arl: warning: w\newma-arl: a standard correction was applied; execution continues\n"
      "ewma-arl: error: e\newma-arl: execution continues\n"
      "ewma-arl: warning: w\newma-arl: a standard correction was applied; execution continues\n"
      "ewma-arl: error: f\newma-arl: execution ends\n");
}

TEST(AskReal, AnswerForms) {
  struct Row {
    const char* input;
    double want;
    int warnings;
    int errors;
    int status;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Too large a number is reported and set to DMAX, but one too small becomes 0 silently, and a
  // typed INF stays infinite without a report. In "abc" each letter is taken as the digit 0, which
  // gives 000 and three warnings.
  const Row rows[] = {
      {"0.15\n", 0.15, 0, 0, 0},
      {"1,5\n", 1.0, 0, 0, 0},
      {",\n", UNSET, 0, 0, 0},
      {"/\n", UNSET, 0, 0, 0},
      {"  , 3\n", UNSET, 0, 0, 0},
      {"1.5D-1\n", 0.15, 0, 0, 0},
      {"1.5e-1\n", 0.15, 0, 0, 0},
      {"1.5-1\n", 0.15, 0, 0, 0},
      {".15\n", 0.15, 0, 0, 0},
      {"1.5Q-1\n", 0.15, 0, 0, 0},
      {"2*0.3\n", 0.3, 0, 0, 0},
      {"3*\n", UNSET, 0, 0, 0},
      {"0.1 3\n", 0.1, 0, 0, 0},
      {"+\n", 0.0, 0, 0, 0},
      {"-0\n", 0.0, 0, 0, 0},
      {"INF\n", inf, 0, 0, 0},
      {"-inf\n", -inf, 0, 0, 0},
      {"1e400\n", DMAX, 0, 1, 8},
      {"-1e400\n", -DMAX, 0, 1, 8},
      {"1e-400\n", 0.0, 0, 0, 0},
      {"4.9e-324\n", std::numeric_limits<double>::denorm_min(), 0, 0, 0},
      {"1x5\n", 105.0, 1, 0, 4},
      {"abc\n", 0.0, 3, 0, 4},
      {"'0.3'\n", UNSET, 1, 0, 4},
      {"*0.3\n", UNSET, 0, 1, 8},
      {"0*0.3\n", UNSET, 0, 1, 8},
      {"\n   \n\t\n0.25\n", 0.25, 0, 0, 0},           // blank lines passed over
      {"0.25", 0.25, 0, 0, 0},                        // last line without a line end
      {"1x2x3x4x5x6x7\n", 1020304050607.0, 5, 0, 4},  // the sixth and seventh not shown
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Session s(row.input);
    double v = UNSET;
    askreal(s.con, LAMBDA_PROMPT, v);
    EXPECT_EQ(v, row.want);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check: "-0" has to give a
    // zero without a sign.
    EXPECT_EQ(std::signbit(v), std::signbit(row.want));
    EXPECT_EQ(s.out.str(), "Enter lambda  :  \n");  // prompted once, blank lines or not
    EXPECT_EQ(warnings(s.err.str()), row.warnings) << s.err.str();
    EXPECT_EQ(errors(s.err.str()), row.errors) << s.err.str();
    EXPECT_EQ(s.diag.status(), row.status);
  }
}

// Kept out of the AnswerForms table because NaN is unequal to itself and would fail the EXPECT_EQ
// there.
TEST(AskReal, NanIsRead) {
  Session s("NaN\n");
  double v = UNSET;
  askreal(s.con, LAMBDA_PROMPT, v);
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(s.diag.status(), 0);
}

TEST(AskReal, ReportsNameThePromptLineAndColumn) {
  struct Row {
    const char* input;
    const char* report;
  };
  const Row rows[] = {
      {"\n 1x5\n",
       "ewma-arl: warning: invalid character 'x' in a number at the prompt \"Enter L :  \", input "
       "line 2, column 3, taken as the digit 0\n"
       "ewma-arl: a standard correction was applied; execution continues\n"},
      {"7\x01\n",
       "ewma-arl: warning: invalid character '\\x01' in a number at the prompt \"Enter L :  \", "
       "input line 1, column 2, taken as the digit 0\n"
       "ewma-arl: a standard correction was applied; execution continues\n"},
      {"  -1e400\n",
       "ewma-arl: error: number too large for a double at the prompt \"Enter L :  \", input line "
       "1, column 3, set to the largest finite double with its sign\n"
       "ewma-arl: execution continues\n"},
      {"\"x\"\n",
       "ewma-arl: warning: text in quotes where a number is expected at the prompt \"Enter L :  "
       "\", input line 1, column 1, the value is left unchanged\n"
       "ewma-arl: a standard correction was applied; execution continues\n"},
      {"0*1\n",
       "ewma-arl: error: a * without a positive repeat count before it at the prompt \"Enter L : "
       " \", input line 1, column 2, the value is left unchanged\n"
       "ewma-arl: execution continues\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Session s(row.input);
    double v = 0;
    askreal(s.con, L_PROMPT, v);
    EXPECT_EQ(s.err.str(), row.report);
  }
}

// The limit of shown warnings is the run's, not the answer's.
TEST(AskReal, OnlyFirstFiveInvalidCharactersOfTheRunAreShown) {
  Session s("1x2x3x\n4x5x6x\n");
  double lambda = 0, L = 0;
  askreal(s.con, LAMBDA_PROMPT, lambda);
  askreal(s.con, L_PROMPT, L);
  EXPECT_EQ(lambda, 102030.0);
  EXPECT_EQ(L, 405060.0);
  const std::string err = s.err.str();
  EXPECT_EQ(warnings(err), 5);
  EXPECT_EQ(count(err, "input line 2, column 4"), 1);
  EXPECT_EQ(count(err, "input line 2, column 6"), 0);
  EXPECT_EQ(s.diag.status(), 4);
  EXPECT_EQ(s.diag.badchars(), 6);
}

TEST(AskReal, NextReadStartsOnTheNextLine) {
  // The 3 goes with the rest of its line and must not answer the L prompt. The blank line is then
  // skipped and 0.2 is read, with the text after the comma dropped.
  Session s("0.1 3\n\n0.2, 9\n");
  double lambda = 0, L = 0;
  askreal(s.con, LAMBDA_PROMPT, lambda);
  askreal(s.con, L_PROMPT, L);
  EXPECT_EQ(lambda, 0.1);
  EXPECT_EQ(L, 0.2);
  EXPECT_EQ(s.out.str(), "Enter lambda  :  \nEnter L :  \n");
  EXPECT_EQ(s.diag.status(), 0);
}

TEST(AskReal, HugeLineOfGarbageEndsInBoundedWork) {
  // 4 << 20 is 4,194,304 bytes, each an invalid character taken as the digit 0, so the value is 0.
  // Only the first five get a report text; the others just raise the count.
  Session s(std::string(4 << 20, '\xFF') + "\n");
  double v = UNSET;
  askreal(s.con, LAMBDA_PROMPT, v);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(warnings(s.err.str()), 5);
  EXPECT_EQ(s.diag.status(), 4);
}

TEST(AskName, LineBecomesTheBlankPaddedName) {
  struct Row {
    std::string input;
    std::string want;  // before padding
  };
  const std::string longline = std::string(100, 'a') + std::string(20, 'b');
  // In the first UTF-8 row the byte at index 100 is the second half of a character starting at 99,
  // so `namecut` steps back and keeps 99 bytes. The row starting with \xE9 has the same character
  // at the cut, but the text before it is not UTF-8, so all 100 bytes stay. \xE0\x80\x80 is an
  // overlong form, not a character, and is cut at 100 too.
  const Row rows[] = {
      {"out.txt\n", "out.txt"},
      {"  out.txt\n", "  out.txt"},  // leading blanks are part of the name
      {longline + "\n", std::string(100, 'a')},
      {"\n0.1\n", ""},  // plain text: an empty line is the answer
      {"a, b/ c\tz", "a, b/ c\tz"},
      // The cut falls between UTF-8 characters: the one it would split, of
      // 2, 3 or 4 bytes, is left out; one that ends at the cut stays.
      {std::string(99, 'a') + "\xC3\xA9"
                              "b\n",
       std::string(99, 'a')},
      {std::string(98, 'a') + "\xE6\x97\xA5\n", std::string(98, 'a')},
      {std::string(97, 'a') + "\xF0\x9F\x98\x80\n", std::string(97, 'a')},
      {std::string(98, 'a') + "\xC3\xA9\xC3\xA9\n", std::string(98, 'a') + "\xC3\xA9"},
      {std::string(100, 'a') + "\xC3\xA9\n", std::string(100, 'a')},
      // Bytes that are not UTF-8 are cut at 100 as before.
      {std::string(1, '\xE9').append(98, 'a') + "\xC3\xA9\n",
       std::string(1, '\xE9').append(98, 'a') + "\xC3"},
      {std::string(99, 'a') + "\xC3\xC3\n", std::string(99, 'a') + "\xC3"},
      {std::string(99, 'a') + "\xE0\x80\x80\n", std::string(99, 'a') + "\xE0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Session s(row.input);
    std::string resname = "old";
    askname(s.con, NAME_PROMPT, resname);
    // Padding is counted in bytes, not characters, so a name cut to 97 bytes gets three blanks.
    // `want` must not exceed NAMELEN, or the unsigned subtraction wraps round.
    EXPECT_EQ(resname, row.want + std::string(NAMELEN - row.want.size(), ' '));
    EXPECT_EQ(s.out.str(), "Enter output file name :  \n");
    EXPECT_EQ(s.diag.status(), 0);
  }
}

// The driver's own order of calls: end of input at any prompt stops the run
// before the result file is prepared.
TEST(Dialogue, EndOfInputAtEachPromptIsFatal) {
  struct Row {
    const char* input;
    const char* prompt;
    const char* after;  // the console lines shown
  };
  // "0.1 3" has no line end but still answers lambda, so the end of input is met only at the L
  // prompt. In the row of blank lines the end comes while `askreal` is still looking for an answer
  // to its first prompt.
  const Row rows[] = {
      {"", "Enter lambda  :  ", "Enter lambda  :  \n"},
      {"\n \n", "Enter lambda  :  ", "Enter lambda  :  \n"},
      {"0.1\n", "Enter L :  ", "Enter lambda  :  \nEnter L :  \n"},
      {"0.1 3", "Enter L :  ", "Enter lambda  :  \nEnter L :  \n"},
      {"0.1\n3\n", "Enter output file name :  ",
       "Enter lambda  :  \nEnter L :  \nEnter output file name :  \n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Session s(row.input);
    double lambda = 0, L = 0;
    std::string resname;
    bool prepared = false;
    const int status = stopstatus([&] {
      askreal(s.con, LAMBDA_PROMPT, lambda);
      askreal(s.con, L_PROMPT, L);
      askname(s.con, NAME_PROMPT, resname);
      // Stands for the work that follows the dialogue; a Stop thrown by any of the three reads
      // skips it.
      prepared = true;
    });
    EXPECT_EQ(status, FATAL_STATUS);
    EXPECT_FALSE(prepared);
    // The prompt whose read fails is still shown, since it is written before the read, and no
    // later prompt appears.
    EXPECT_EQ(s.out.str(), row.after);
    EXPECT_EQ(errors(s.err.str()), 1);
    EXPECT_NE(s.err.str().find("end of file met in a read at the prompt \"" +
                               std::string(row.prompt) + "\""),
              std::string::npos)
        << s.err.str();
  }
}

}  // namespace
}  // namespace ewma
