// Arbitrary bytes as a result file for ewma-arl-check's reader. Checks that
// it reads no more than a result file can hold, that a fault names a line
// it has read, and that every cell it accepts is exactly the line the
// program would write for the values read, in a layout the program writes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "check/resultread.h"
#include "grid/grid.h"
#include "io/lines.h"

namespace {

using namespace ewma;

void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const check::ResultRead r = check::readresult(in);

  // At most a blank line and 64 cell lines, each cut off after FILELEN + 2
  // bytes, and their line ends.
  const std::streamoff read = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
  expect(read >= 0 && read <= 65 * static_cast<std::streamoff>(FILELEN + 4),
         "read more than a result file holds");

  std::vector<std::string> lines;
  {
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
      lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
  }

  if (!r.ok) {
    expect(!r.problem.empty(), "a fault without a message");
    expect(r.line >= 0 && r.line <= static_cast<std::int64_t>(lines.size()),
           "a fault on a line not read");
    expect(r.problem.find('\n') == std::string::npos, "a message of more than one line");
    return 0;
  }
  expect(!r.cells.empty() && r.cells.size() <= static_cast<std::size_t>(NCELL),
         "cells beyond the grid");
  int place = -1;
  for (const check::ReadCell& c : r.cells) {
    expect(c.place > place && c.place < NCELL, "cells out of the grid's order");
    // As the program writes them: each right after the one before, and the
    // first cell after the blank line.
    expect(place < 0 ? !r.blankline || c.place == 0 : c.place == place + 1,
           "a cell missing before one accepted");
    place = c.place;
    expect(c.tau == celltau(c.place) && c.delta == celldelta(c.place),
           "a cell's place does not match its tau and delta");
    expect(c.ndetect >= 0 && c.nfalse >= 0 && c.ndetect + c.nfalse <= NTRIAL,
           "more sequences than a cell has");
    expect(c.line >= 1 && c.line <= static_cast<std::int64_t>(lines.size()), "a cell not read");
    expect(fileline(r.lambda, r.L, c.tau, c.delta, c.ndetect, c.nfalse, c.arl) ==
               lines[static_cast<std::size_t>(c.line - 1)],
           "a cell accepted that the program would write otherwise");
  }
  return 0;
}
