#ifndef EWMA_CHECK_TABLE_H_
#define EWMA_CHECK_TABLE_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "check/check.h"

// The check's table, as text or CSV, and its verdict line.
namespace ewma::check {

struct Verdict {
  int ncell = 0;
  int firstplace = 0, lastplace = 0;  // of the first and the last cell in the grid's order
  bool nosignal = false;              // a chart that cannot signal: every cell must be 0, 0, 0.00
  double bound = 0.0;  // for such a chart: 0, or the proven bound on a signal that makes it one
  double worst = 0.0;  // the largest |z|
  const Row* worstrow = nullptr;
  bool worstdelay = false;  // whether that z is of the mean delay, else of the false alarms
  double chisq = 0.0;
  int dof = 0;
  double p = 1.0;
  std::vector<const Row*> flagged;
  bool consistent = false;
  std::string lambdafield, lfield;  // as the file has them
};

// One line per row after a heading line; with `checked` the columns of the
// cells as read and the z, else only the computed ones. As CSV: a header
// row, then one row per cell, with undefined values left empty. Columns are
// always parted by a blank, however wide a value.
void writetable(std::ostream& out, const std::vector<Row>& rows, bool checked, bool csv);

void writeverdict(std::ostream& out, const Verdict& v);

// v in the fewest digits that read back as v: what was typed, as far as a
// double holds it.
std::string shortest(double v);

// What a count of a cell's sequences is called in a sentence.
const char* countname(Count c);

}  // namespace ewma::check

#endif  // EWMA_CHECK_TABLE_H_
