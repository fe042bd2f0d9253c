#ifndef EWMA_IO_CONSOLE_H_
#define EWMA_IO_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ios>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ewma {

// Exit status of a run that a fatal condition (end of input, a result file
// that cannot be written, memory that ran out) ended at once. Distinct from the 4 and 8 of a run
// that reached its end with warnings or error reports.
constexpr int FATAL_STATUS = 16;

// Thrown by a fatal condition after its report has been written; only the
// run driver catches it, and returns `status` as the exit status.
struct Stop {
  int status;
};

// Invalid characters in numbers shown per run; later ones are corrected
// silently.
constexpr int SHOWNBADCHARS = 5;

// Counts the diagnostics of a run and writes them to the diagnostic stream.
// The run's exit status is the highest level reached: 0 none, 4 warnings,
// 8 error reports after which the run went on.
//
// Each report is two lines: "ewma-arl: warning: " or "ewma-arl: error: "
// and the text, then what happens next ("a standard correction was applied;
// execution continues", "execution continues" or "execution ends").
class Diagnostics {
 public:
  explicit Diagnostics(std::ostream& err);

  void warning(std::string_view text);
  void error(std::string_view text);
  // Writes the report and throws Stop{FATAL_STATUS}.
  [[noreturn]] void fatal(std::string_view text);
  // Writes the report and returns FATAL_STATUS, for the driver that ends
  // the run itself. It needs no memory, so that it can report memory that
  // ran out.
  int ends(std::string_view text);

  // An invalid character in a number. Every one is a warning and raises the
  // status to 4, even when it is past the first SHOWNBADCHARS of the run and
  // so not written: the value was corrected all the same.
  void badchar(std::string_view text);
  // Invalid characters met so far in the run, shown or not.
  std::int64_t badchars() const;

  // Makes every report flush `out` first, so that console lines and
  // diagnostics appear in the order they were made.
  void flushfirst(std::ostream& out);

  int status() const;

 private:
  void report(std::string_view kind, std::string_view text, std::string_view next);

  std::ostream& err_;
  std::ostream* out_ = nullptr;
  int level_ = 0;
  std::int64_t badchars_ = 0;
};

// The console: answers come from `in` line by line, console lines go to
// `out`, diagnostics to the Diagnostics. Every console line is built with a
// line-control character in its first column, which is not shown: the rest
// of the line is written, then a line break, then `out` is flushed.
//
// Input is taken as bytes: a line is everything up to the next '\n' (not
// included), whatever bytes it holds; a last line without '\n' still counts.
class Console {
 public:
  Console(std::istream& in, std::ostream& out, Diagnostics& diag);

  void writeline(std::string_view line);
  // Writes `text` as it is, with no line-control character and no line
  // break added, and flushes: for a prompt answered on the same line.
  void write(std::string_view text);

  // Reads the next input line and gives it to `take` in pieces, so that a
  // line of any length is read in bounded memory. End of input is fatal:
  // reported as the end of the file met in a read at `prompt`. A failing
  // read is fatal too, reported as such with its reason, never as the end.
  void readline(std::string_view prompt, const std::function<void(std::string_view)>& take);
  // The same, keeping the first `keep` bytes of the line in `line` and
  // dropping the rest.
  void readline(std::string& line, std::string_view prompt, std::size_t keep);
  // Number of input lines read so far: the 1-based number of the last one.
  std::int64_t lineno() const;

  // True the first time only: an invalid result-file name is reported at
  // its first connection, not once per cell.
  bool firstbadname();

  Diagnostics& diag();

 private:
  void flushout();
  // Up to size - 1 bytes of the line into `piece`, by istream::getline: the
  // count extracted (the line end included), or -1 at the end of input. A
  // read that fails is fatal, reported as a failure in reading input line
  // `line`.
  std::streamsize getpiece(char* piece, std::streamsize size, std::string_view prompt,
                           std::int64_t line);
  std::istream& in_;
  std::ostream& out_;
  Diagnostics& diag_;
  std::int64_t lineno_ = 0;
  bool badname_ = false;
};

// The bytes of `text` fit for a report: printable ASCII as it is, anything
// else (control bytes, NUL, bytes above 127) as \xHH.
std::string shown(std::string_view text);

}  // namespace ewma

#endif  // EWMA_IO_CONSOLE_H_
