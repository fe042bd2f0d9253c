// The built program run as a process, as a user runs it: answers on its
// standard input, a scratch working directory, and faults from outside (file
// system errors, signals, a file deleted under it, input of any bytes).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid.h"
#include "io/console.h"
#include "io/resultfile.h"
#include "testsupport/process.h"

namespace ewma {
namespace {

namespace fs = std::filesystem;

// One run of the program in `cwd`, with `input` as its standard input.
Command program(const std::string& cwd, const std::string& input, std::int64_t filesize = -1) {
  return {programwords(EWMA_PROGRAM), input, cwd, filesize, false};
}

// The lines of a result file, without their CR LF. `partial` gets whatever
// follows the last CR LF.
std::vector<std::string> filelines(const std::string& content, std::string& partial) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = content.find("\r\n"); end != std::string::npos;
       end = content.find("\r\n", start)) {
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  partial = content.substr(start);
  return lines;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// tau, delta, ndetect, nfalse and arl as printed: both report lines show
// them with the same decimals, in fields of different widths.
using Cell = std::vector<std::string>;

Cell cutfields(std::string_view line, std::size_t start,
               std::initializer_list<std::size_t> widths) {
  Cell cell;
  for (const std::size_t w : widths) {
    cell.push_back(trimmed(line.substr(start, w)));
    start += w;
  }
  return cell;
}

// The cells shown on the console: the line-control blank is not shown, so
// the cellline's header takes 22 columns there.
std::vector<Cell> consolecells(const std::string& out) {
  std::vector<Cell> cells;
  constexpr std::string_view HEADER = "tau, delta, count, ARL";
  for (std::size_t at = out.find(HEADER); at != std::string::npos; at = out.find(HEADER, at + 1)) {
    cells.push_back(
        cutfields(std::string_view(out).substr(at, 56), HEADER.size(), {5, 6, 8, 6, 9}));
  }
  return cells;
}

Cell filecell(const std::string& line) { return cutfields(line, 34 + 6 + 6, {4, 6, 8, 6, 8}); }

// Every line of the file is a whole cell line; `blank` says whether the
// first is the blank line of a prepared file.
std::vector<Cell> wholecells(const std::string& content, bool blank) {
  std::string partial;
  std::vector<std::string> lines = filelines(content, partial);
  EXPECT_EQ(partial, "") << "a partial line at the end of the file";
  if (blank) {
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines.front(), " ");
    lines.erase(lines.begin());
  }
  std::vector<Cell> cells;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 78u) << line;
    EXPECT_EQ(line.rfind(" lambda, L, tau, delta, count, ARL", 0), 0u) << line;
    cells.push_back(filecell(line));
  }
  return cells;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

// Diagnostics are for a person to read, whatever the input held: every
// line is the program's, in printable ASCII.
void expectreadable(const std::string& err) {
  if (err.empty()) return;
  EXPECT_EQ(err.back(), '\n');
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    const std::string_view line = std::string_view(err).substr(start, end - start);
    EXPECT_EQ(line.rfind("ewma-arl: ", 0), 0u) << line;
    for (const char c : line) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Lambda 1 and a negative limit: every trial signals at its first step, so
// a whole run takes a moment.
const std::string QUICK = "1\n-1\n";
// A run of over half a second (several under a sanitizer); the tests stop it
// once a cell is in, so its length only gives them room.
const std::string LONG = "0.1\n2\n";

struct FileFault {
  const char* what;
  std::string name;
  std::string call;    // the failing system call, as reported
  std::string reason;  // the system's, or the program's own
  std::int64_t filesize = -1;
  int cellsin = 0;  // cell lines the file holds afterwards; -1: no file to look at
};

TEST(ResultFileFault, ReportsTheCallAndTheReasonAndEndsTheRun) {
  const FileFault rows[] = {
      {"missing directory", "missing/r.txt", "open", std::strerror(ENOENT), -1, -1},
      {"a directory", "sub", "open", std::strerror(EISDIR), -1, -1},
      {"a full device", "/dev/full", "open", "the name is a device, not a regular file", -1, -1},
      // Without a reader, which would hold the run before its first cell.
      {"a FIFO", "fifo", "open", "the name is a FIFO, not a regular file", -1, -1},
      // Room for the blank line, 20 cells and half of the 21st. The limit
      // holds for the console's file too, which at 57 bytes a cell stays below.
      // The signal of a write past the limit is at its default, as a user's
      // shell leaves it: the program itself must keep it from ending the run.
      {"file size limit mid-run", "r.txt", "write", std::strerror(EFBIG),
       BLANKLINE.size() + 20 * CELLBYTES + 40, 20},
      {"file size limit of 1000 bytes", "r.txt", "write", std::strerror(EFBIG), 1000, 12},
  };
  for (const FileFault& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir cwd;
    fs::create_directory(cwd.path() + "/sub");
    ASSERT_EQ(::mkfifo((cwd.path() + "/fifo").c_str(), 0600), 0);
    Process p(program(cwd.path(), QUICK + row.name + "\n", row.filesize));
    const Outcome e = p.wait();
    ASSERT_EQ(e.failure, "");
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, FATAL_STATUS);
    EXPECT_NE(e.err.find(row.call + ": " + row.reason), std::string::npos) << e.err;
    EXPECT_TRUE(e.err.ends_with("ewma-arl: execution ends\n")) << e.err;
    expectreadable(e.err);
    if (row.cellsin >= 0) {
      const std::vector<Cell> cells = wholecells(readfile(cwd.path() + "/" + row.name), true);
      EXPECT_EQ(cells.size(), static_cast<std::size_t>(row.cellsin));
      // The failing cell was shown on the console before its append failed.
      EXPECT_EQ(consolecells(e.out).size(), static_cast<std::size_t>(row.cellsin + 1));
    }
  }
}

// A console whose reader stops reading, as `ewma-arl | head -1` does: the
// program does not end by the signal of a write to a pipe with no reader
// (at its default here) but meets it as a failed write, reports it and
// ends with status 16, the result file holding whole lines only.
TEST(ConsoleFault, ConsoleClosedEarlyEndsTheRunWithWholeLinesInTheFile) {
  struct Row {
    const char* what;
    std::string_view until;  // the console is closed once it has shown this
  };
  const Row rows[] = {
      {"after the first line, as head -1 does", "\n"},
      {"after the first cell", "tau, delta, count, ARL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir cwd;
    const std::string path = cwd.path() + "/r.txt";
    Command command = program(cwd.path(), LONG + "r.txt\n");
    command.pipeout = true;
    Process p(command);
    ASSERT_TRUE(p.closeout(row.until)) << "the console ended first";
    const Outcome e = p.wait();
    ASSERT_EQ(e.failure, "");
    EXPECT_EQ(e.signal, 0) << ::strsignal(e.signal);
    EXPECT_EQ(e.status, FATAL_STATUS);
    EXPECT_NE(e.err.find("ewma-arl: error: the console lines cannot be written to standard output"),
              std::string::npos)
        << e.err;
    EXPECT_TRUE(e.err.ends_with("ewma-arl: execution ends\n")) << e.err;
    expectreadable(e.err);
    // The file is made after the three prompts: it may be missing, but never
    // holds a partial line, and every cell shown is in it.
    if (fs::exists(path)) {
      const std::vector<Cell> cells = wholecells(readfile(path), true);
      const std::vector<Cell> shown = consolecells(e.out);
      EXPECT_LT(cells.size(), static_cast<std::size_t>(NCELL));
      ASSERT_GE(cells.size(), shown.size());
      EXPECT_EQ(shown, std::vector<Cell>(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(
                                                                            shown.size())));
    } else {
      EXPECT_EQ(consolecells(e.out).size(), 0u);
    }
  }
}

TEST(ResultFileFault, ReadOnlyFileIsReportedAndLeftAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempDir cwd;
  const std::string path = cwd.path() + "/r.txt";
  const std::string old = " \r\n lambda, L, tau, delta, count, ARL old line\r\n";
  writefile(path, old);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Process p(program(cwd.path(), QUICK + "r.txt\n"));
  const Outcome e = p.wait();
  ASSERT_EQ(e.failure, "");
  EXPECT_EQ(e.status, FATAL_STATUS);
  EXPECT_NE(e.err.find(std::string("open: ") + std::strerror(EACCES)), std::string::npos) << e.err;
  EXPECT_EQ(readfile(path), old);
}

TEST(RunningProgram, DeletedResultFileIsCreatedAnewByTheNextCell) {
  TempDir cwd;
  const std::string path = cwd.path() + "/r.txt";
  Process p(program(cwd.path(), LONG + "r.txt\n"));
  ASSERT_TRUE(p.freezeat(path, BLANKLINE.size() + CELLBYTES))
      << "the run ended before a cell was in";
  const std::size_t before = (fs::file_size(path) - BLANKLINE.size()) / CELLBYTES;
  ASSERT_LT(before, static_cast<std::size_t>(NCELL));
  fs::remove(path);
  p.signal(SIGCONT);
  const Outcome e = p.wait();
  ASSERT_EQ(e.failure, "");
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, 0) << e.err;

  const std::vector<Cell> shown = consolecells(e.out);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(NCELL));
  // No blank first line: the file was not prepared again, only appended to.
  const std::vector<Cell> cells = wholecells(readfile(path), false);
  // A cell frozen between opening and writing wrote to the deleted file.
  EXPECT_GE(cells.size(), NCELL - before - 1);
  EXPECT_LE(cells.size(), NCELL - before);
  // They are the last cells of the grid, the same as the console shows.
  EXPECT_EQ(cells, std::vector<Cell>(shown.end() - static_cast<std::ptrdiff_t>(cells.size()),
                                     shown.end()));
}

TEST(RunningProgram, SignalLeavesTheBlankLineAndTheWholeLinesOfFinishedCells) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(::strsignal(sig));
    TempDir cwd;
    const std::string path = cwd.path() + "/r.txt";
    Process p(program(cwd.path(), LONG + "r.txt\n"));
    ASSERT_TRUE(p.freezeat(path, BLANKLINE.size() + CELLBYTES))
        << "the run ended before a cell was in";
    p.signal(sig);
    p.signal(SIGCONT);
    const Outcome e = p.wait();
    ASSERT_EQ(e.failure, "");
    EXPECT_EQ(e.signal, sig);

    const std::vector<Cell> cells = wholecells(readfile(path), true);
    const std::vector<Cell> shown = consolecells(e.out);
    EXPECT_GE(cells.size(), 1u);
    EXPECT_LT(cells.size(), static_cast<std::size_t>(NCELL));
    // Every finished cell is in the file: at most the one under way is shown
    // and missing.
    ASSERT_LE(cells.size(), shown.size());
    EXPECT_LE(shown.size(), cells.size() + 1);
    EXPECT_EQ(cells, std::vector<Cell>(shown.begin(),
                                       shown.begin() + static_cast<std::ptrdiff_t>(cells.size())));
  }
}

TEST(StandardInput, EndOfInputAtAnyPromptEndsTheRunWithoutAFile) {
  struct Row {
    const char* what;
    std::string input;
    const char* prompt;  // as the report names it
  };
  const Row rows[] = {
      {"no input", "", "Enter lambda  :  "},
      {"blank lines only", "\n \t \n\n", "Enter lambda  :  "},
      {"after lambda", "1\n", "Enter L :  "},
      {"after L, with no last line end", "1\n-1", "Enter output file name :  "},
      {"at the blank-name prompt", QUICK + "\n", "UNIT 20:"},
      {"at the blank-name prompt asked again", QUICK + "\n \n", "UNIT 20:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir cwd;
    Process p(program(cwd.path(), row.input));
    const Outcome e = p.wait();
    ASSERT_EQ(e.failure, "");
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, FATAL_STATUS);
    EXPECT_NE(e.err.find("end of file met in a read at the prompt \"" + std::string(row.prompt)),
              std::string::npos)
        << e.err;
    EXPECT_TRUE(e.err.ends_with("ewma-arl: execution ends\n")) << e.err;
    expectreadable(e.err);
    EXPECT_EQ(e.out.find("EWMA with lambda"), std::string::npos);
    EXPECT_TRUE(entries(cwd.path()).empty());
  }
}

// Standard input that cannot be read is reported with the system's reason,
// never taken for the end of the input.
TEST(StandardInput, ADirectoryIsReportedAsUnreadable) {
  TempDir cwd;
  Command command = program(cwd.path(), "");
  command.inputfile = "/";
  Process p(command);
  const Outcome e = p.wait();
  ASSERT_EQ(e.failure, "");
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, FATAL_STATUS);
  EXPECT_EQ(e.err,
            "ewma-arl: error: standard input cannot be read at the prompt \"Enter lambda  "
            ":  \", input line 1: " +
                std::string(std::strerror(EISDIR)) + "\newma-arl: execution ends\n");
  EXPECT_TRUE(entries(cwd.path()).empty());
}

#if defined(__SANITIZE_ADDRESS__)
#define EWMA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EWMA_ASAN 1
#endif
#endif

// As `ewma-arl </dev/zero` but finite: one line of NUL bytes with no line
// end, longer than the address space the program is given. The line is
// read in bounded memory by the answer rules: every NUL is an invalid
// character taken as the digit 0, so lambda is 0 with warnings, and the end
// of the input comes after that line, at the prompt for L.
TEST(StandardInput, AnEndlessLineIsReadInBoundedMemory) {
#ifdef EWMA_ASAN
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  if (!runner().empty()) {
    GTEST_SKIP() << "the emulator needs more address space for itself (128 MiB of translation "
                    "buffer) than a line read in time here would take";
  }
  constexpr std::int64_t MIB = std::int64_t{1} << 20;
  TempDir cwd, in;
  const std::string zeros = in.path() + "/zeros";
  writefile(zeros, "");
  fs::resize_file(zeros, 48 * MIB);  // sparse: no disk taken
  Command command = program(cwd.path(), "");
  command.inputfile = zeros;
  // Well above what the program needs (about 9 MiB), and less than the line.
  command.addressspace = 32 * MIB;
  Process p(command);
  const Outcome e = p.wait();
  ASSERT_EQ(e.failure, "");
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, FATAL_STATUS);
  std::string said;
  for (int column = 1; column <= SHOWNBADCHARS; ++column) {
    said +=
        "ewma-arl: warning: invalid character '\\x00' in a number at the prompt \"Enter "
        "lambda  :  \", input line 1, column " +
        std::to_string(column) +
        ", taken as the digit 0\newma-arl: a standard correction was applied; execution "
        "continues\n";
  }
  said +=
      "ewma-arl: error: end of file met in a read at the prompt \"Enter L :  \", after input "
      "line 1\newma-arl: execution ends\n";
  EXPECT_EQ(e.err, said);
  EXPECT_EQ(e.out, "Enter lambda  :  \nEnter L :  \n");
  EXPECT_TRUE(entries(cwd.path()).empty());
}

// `head`, two megabytes of `c`, then `tail`.
std::string huge(std::string_view head, char c, std::string_view tail) {
  std::string s(head);
  s.append(std::size_t{2} << 20, c);
  s += tail;
  return s;
}

TEST(StandardInput, OddBytesAndHugeLinesAreReadByTheAnswerRules) {
  struct Row {
    const char* what;
    std::string input;
    int status;
    std::string parm;                    // the parameter line the run shows
    std::string file;                    // the result file made, "" for none
    std::vector<std::string> said = {};  // parts of the diagnostics
    int warnings = 0;
  };
  const std::string parm = "EWMA with lambda, L =    1.000  -1.000";
  const Row rows[] = {
      {"NUL bytes in a number and a name",
       std::string("\0"
                   "1\n-1\nr\0.txt\n",
                   13),
       8,
       parm,
       "",
       {"'\\x00' in a number", "invalid result file name \"r\\x00.txt\""},
       1},
      {"invalid UTF-8 in a number and a name",
       "\xFF\xFE"
       "1\n-1\nr\xC3\x28\xFF.txt\n",
       4,
       parm,
       "r\xC3\x28\xFF.txt",
       {"'\\xFF' in a number", "'\\xFE' in a number"},
       2},
      // CR is an ordinary byte: in a number it is taken as a 0 digit.
      {"CR LF line ends", "1.\r\n-1.\r\nr.txt\r\n", 4, parm, "r.txt\r", {"'\\x0D' in a number"}, 2},
      {"megabytes of blanks after the value", huge("1", ' ', "x\n-1\nr.txt\n"), 0, parm, "r.txt"},
      {"megabytes of blanks before the value", huge("", ' ', "1\n-1\nr.txt\n"), 0, parm, "r.txt"},
      {"megabytes of digits, correctly rounded", huge("1.", '0', "1\n-1\nr.txt\n"), 0, parm,
       "r.txt"},
      {"megabytes of digits, too large",
       huge("1\n-1", '0', "\nr.txt\n"),
       8,
       "EWMA with lambda, L =    1.000********",
       "r.txt",
       {"too large for a double"}},
      {"megabytes of invalid characters",
       huge("1\n-", 'x', "\nr.txt\n"),
       4,
       "EWMA with lambda, L =    1.000   0.000",
       "r.txt",
       {"'x' in a number"},
       SHOWNBADCHARS},
      {"megabytes of name", huge(QUICK, 'a', "\n"), 0, parm, std::string(100, 'a')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir cwd;
    Process p(program(cwd.path(), row.input));
    const Outcome e = p.wait();
    ASSERT_EQ(e.failure, "");
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, row.status);
    for (const std::string& part : row.said) {
      EXPECT_NE(e.err.find(part), std::string::npos) << part << "\n" << e.err;
    }
    int warnings = 0;
    for (auto i = e.err.find("ewma-arl: warning: "); i != std::string::npos;
         i = e.err.find("ewma-arl: warning: ", i + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, row.warnings);
    expectreadable(e.err);
    EXPECT_NE(e.out.find("\n" + row.parm + "\n"), std::string::npos) << e.out.substr(0, 200);
    EXPECT_EQ(consolecells(e.out).size(), static_cast<std::size_t>(NCELL));
    if (row.file.empty()) {
      EXPECT_TRUE(entries(cwd.path()).empty());
    } else {
      EXPECT_EQ(entries(cwd.path()), std::vector<std::string>{row.file});
      EXPECT_EQ(wholecells(readfile(cwd.path() + "/" + row.file), true).size(),
                static_cast<std::size_t>(NCELL));
    }
  }
}

}  // namespace
}  // namespace ewma
