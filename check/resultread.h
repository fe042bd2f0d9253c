#ifndef EWMA_CHECK_RESULTREAD_H_
#define EWMA_CHECK_RESULTREAD_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Reading a result file of ewma-arl by column: an optional blank first line,
// then cell lines of exactly 78 characters, each ending in LF or CR LF.
// Fields touch when a value fills its field, so none is found by splitting
// at blanks. Every field must be exactly what the program writes for the
// value read (fixedfield and intfield give it back unchanged); lambda and L
// may also read NaN, Inf or -Inf, the other fields may not.
namespace ewma::check {

struct ReadCell {
  std::int64_t line;  // 1-based line of the file
  int place;          // 0-based place in the grid's order
  std::int32_t tau;
  double delta;
  double ndetect;
  std::int32_t nfalse;
  double arl;
};

struct ResultRead {
  bool ok = false;
  // When not ok: the 1-based line at fault (0: the file as a whole) and
  // what is wrong with it, in a sentence without the file's name.
  std::int64_t line = 0;
  std::string problem;
  // The chart of every cell line, and the fields it was read from (when a
  // chart is given, its values).
  double lambda = 0.0, L = 0.0;
  std::string lambdafield, lfield;
  // Whether the file starts with the blank line.
  bool blankline = false;
  // The cells in the file's order, which is the grid's and without a gap:
  // a run cut short leaves the first ones; a file deleted during a run is
  // made anew by the next cell, without the blank line, and holds the cells
  // from there on.
  std::vector<ReadCell> cells;
};

// The chart as typed, for a file whose printed values do not tell it: the
// file's lambda and L fields must be what the program prints for these.
struct TypedChart {
  double lambda, L;
};

// Reads until the first line at fault, so never more than a few kilobytes
// whatever the input holds.
ResultRead readresult(std::istream& in, const TypedChart* typed = nullptr);

}  // namespace ewma::check

#endif  // EWMA_CHECK_RESULTREAD_H_
