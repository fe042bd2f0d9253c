#include "io/lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ewma {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t I32MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t I32MAX = std::numeric_limits<std::int32_t>::max();

// One run's parameters and one cell's results, with the three lines they give.
struct Row {
  double lambda, L;
  std::int32_t tau;
  double delta, ndetect;
  std::int32_t nfalse;
  double arl;
  const char* parm;
  const char* cell;
  const char* file;
};

void checkrows(const Row* begin, const Row* end) {
  for (const Row* row = begin; row != end; ++row) {
    SCOPED_TRACE(row->file);
    const std::string parm = parmline(row->lambda, row->L);
    const std::string cell = cellline(row->tau, row->delta, row->ndetect, row->nfalse, row->arl);
    const std::string file =
        fileline(row->lambda, row->L, row->tau, row->delta, row->ndetect, row->nfalse, row->arl);
    EXPECT_EQ(parm, row->parm);
    EXPECT_EQ(cell, row->cell);
    EXPECT_EQ(file, row->file);
    EXPECT_EQ(parm.size(), 39u);
    EXPECT_EQ(cell.size(), 57u);
    EXPECT_EQ(file.size(), 78u);
  }
}

TEST(Lines, WorkedExamples) {
  const Row rows[] = {
      {0.1, 2.814, 0, 0, 25000, 0, 504.2,  //
       " EWMA with lambda, L =    0.100   2.814",
       " tau, delta, count, ARL    0 0.000  25000.     0   504.20",
       " lambda, L, tau, delta, count, ARL 0.100 2.814   0 0.000  25000.     0  504.20"},
      {0.1, 2.814, 25, 1.375, 25000, 0, 3.9,  //
       " EWMA with lambda, L =    0.100   2.814",
       " tau, delta, count, ARL   25 1.375  25000.     0     3.90",
       " lambda, L, tau, delta, count, ARL 0.100 2.814  25 1.375  25000.     0    3.90"},
  };
  checkrows(std::begin(rows), std::end(rows));
}

// Values the grid produces at its edges.
TEST(Lines, GridValuesInTheirColumns) {
  const Row rows[] = {
      // No detection at all; the last shift; the last change point.
      {0.05, 3, 50, 2.5, 0, 0, 0,  //
       " EWMA with lambda, L =    0.050   3.000",
       " tau, delta, count, ARL   50 2.500      0.     0     0.00",
       " lambda, L, tau, delta, count, ARL 0.050 3.000  50 2.500      0.     0    0.00"},
      // Twelve false alarms; delta 0.125 is exact.
      {0.25, 12.5, 25, 0.125, 24988, 12, 1234.5678,  //
       " EWMA with lambda, L =    0.250  12.500",
       " tau, delta, count, ARL   25 0.125  24988.    12  1234.57",
       " lambda, L, tau, delta, count, ARL 0.25012.500  25 0.125  24988.    12 1234.57"},
      // L = 100 is too wide for the file but not for the console.
      {-0.0, 100, 0, 0.875, 25000, 0, 1.0,  //
       " EWMA with lambda, L =    0.000 100.000",
       " tau, delta, count, ARL    0 0.875  25000.     0     1.00",
       " lambda, L, tau, delta, count, ARL 0.000******   0 0.875  25000.     0    1.00"},
  };
  checkrows(std::begin(rows), std::end(rows));
}

// Whatever the values, each field keeps its width: too wide a value gives
// asterisks, NaN and the infinities are left-aligned in their fields.
TEST(Lines, FixedLengthWhateverTheValues) {
  const Row rows[] = {
      {NaN, -INF, I32MIN, INF, 1e300, I32MAX, -NaN,  //
       " EWMA with lambda, L = NaN     -Inf    ",
       " tau, delta, count, ARL*****Inf   **************-NaN     ",
       " lambda, L, tau, delta, count, ARLNaN   -Inf  ****Inf   **************-NaN    "},
      // The widest values that still fit.
      {99.9994, -9.9994, -999, 9.9994, 9999999, -99999, 99999.994,  //
       " EWMA with lambda, L =   99.999  -9.999",
       " tau, delta, count, ARL -999 9.9999999999.-99999 99999.99",
       " lambda, L, tau, delta, count, ARL99.999-9.999-999 9.9999999999.-9999999999.99"},
      // One step further: the file overflows first.
      {99.9996, -9.9996, 99999, -9.9996, -0.0, I32MIN, 123456.786,  //
       " EWMA with lambda, L =  100.000 -10.000",
       " tau, delta, count, ARL99999******      0.******123456.79",
       " lambda, L, tau, delta, count, ARL**********************      0.**************"},
      {9999.9996, -999.9996, 0, -0.0004, 99999999, 0, -1e-300,  //
       " EWMA with lambda, L = ****************",
       " tau, delta, count, ARL    0 0.000********     0     0.00",
       " lambda, L, tau, delta, count, ARL************   0 0.000********     0    0.00"},
  };
  checkrows(std::begin(rows), std::end(rows));
}

}  // namespace
}  // namespace ewma
