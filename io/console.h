#ifndef EWMA_IO_CONSOLE_H_
#define EWMA_IO_CONSOLE_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ewma {

// Exit status of a run that a fatal condition (end of input, a result file
// that cannot be written) ended at once. Distinct from the 4 and 8 of a run
// that reached its end with warnings or error reports.
constexpr int FATAL_STATUS = 16;

// Thrown by a fatal condition after its report has been written; only the
// run driver catches it, and returns `status` as the exit status.
struct Stop {
  int status;
};

// Counts the diagnostics of a run and writes them to the diagnostic stream.
// The run's exit status is the highest level reached: 0 none, 4 warnings,
// 8 error reports after which the run went on.
class Diagnostics {
 public:
  explicit Diagnostics(std::ostream& err);

  void warning(std::string_view text);
  void error(std::string_view text);
  // Writes the report and throws Stop{FATAL_STATUS}.
  [[noreturn]] void fatal(std::string_view text);

  int status() const;

  // ... (implementation details are the dialogue's own)
};

// The console: answers come from `in` line by line, console lines go to
// `out`, diagnostics to the Diagnostics. Every console line is built with a
// line-control character in its first column, which is not shown: the rest
// of the line is written, then a line break, then `out` is flushed.
class Console {
 public:
  Console(std::istream& in, std::ostream& out, Diagnostics& diag);

  void writeline(std::string_view line);
  Diagnostics& diag();

  // ... (input reading with line and column counting, as the dialogue needs)
};

}  // namespace ewma

#endif  // EWMA_IO_CONSOLE_H_
