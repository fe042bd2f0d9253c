#ifndef EWMA_IO_LINES_H_
#define EWMA_IO_LINES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ewma {

// The three fixed report layouts. Each is a header text, starting with a
// blank (the console's line-control column), followed directly by its
// fields: nothing is written between fields, and every field keeps its width
// whatever its value, so every line has a fixed length. The writers below and
// the check's reader of result files both work from these tables.

// One field of a layout.
struct Column {
  std::string_view name;  // as the check names the field to a user
  std::size_t at;         // first column, 0-based
  int w;                  // width in columns
  int d;                  // decimals of a real (fixedfield), or INTEGER (intfield)
};
constexpr int INTEGER = -1;

struct Layout {
  std::string_view header;
  std::span<const Column> columns;
  std::size_t length;  // header and fields, without a line end
};

// lambda, L.
inline constexpr Column PARMCOLUMNS[] = {{"lambda", 23, 8, 3}, {"L", 31, 8, 3}};
// tau, delta, ndetect, nfalse, arl.
inline constexpr Column CELLCOLUMNS[] = {{"tau", 23, 5, INTEGER},
                                         {"delta", 28, 6, 3},
                                         {"count", 34, 8, 0},
                                         {"false-alarm", 42, 6, INTEGER},
                                         {"ARL", 48, 9, 2}};
// lambda, L, then the cell's fields as in CELLCOLUMNS.
inline constexpr Column FILECOLUMNS[] = {{"lambda", 34, 6, 3},    {"L", 40, 6, 3},
                                         {"tau", 46, 4, INTEGER}, {"delta", 50, 6, 3},
                                         {"count", 56, 8, 0},     {"false-alarm", 64, 6, INTEGER},
                                         {"ARL", 70, 8, 2}};

constexpr Layout PARMLAYOUT{" EWMA with lambda, L = ", PARMCOLUMNS, 39};
constexpr Layout CELLLAYOUT{" tau, delta, count, ARL", CELLCOLUMNS, 57};
constexpr Layout FILELAYOUT{" lambda, L, tau, delta, count, ARL", FILECOLUMNS, 78};

constexpr std::size_t PARMLEN = PARMLAYOUT.length;  // 39
constexpr std::size_t CELLLEN = CELLLAYOUT.length;  // 57
constexpr std::size_t FILELEN = FILELAYOUT.length;  // 78

// Whether the fields of `l` follow its header and each other with no gap
// and end at its length.
constexpr bool tiles(const Layout& l) {
  std::size_t at = l.header.size();
  for (const Column& c : l.columns) {
    if (c.at != at || c.w <= 0) return false;
    at += static_cast<std::size_t>(c.w);
  }
  return at == l.length;
}
static_assert(tiles(PARMLAYOUT) && tiles(CELLLAYOUT) && tiles(FILELAYOUT));

// The field of `c` for v: intfield(v, w) for an integer field (v then holds
// a 32-bit integer exactly), else fixedfield(v, w, d). Exactly c.w characters.
std::string columnfield(const Column& c, double v);

// " EWMA with lambda, L = " then lambda and L: 39 characters.
std::string parmline(double lambda, double L);

// " tau, delta, count, ARL" then tau, delta, ndetect, nfalse, arl: 57 characters.
std::string cellline(std::int32_t tau, double delta, double ndetect, std::int32_t nfalse,
                     double arl);

// " lambda, L, tau, delta, count, ARL" then the seven values: 78 characters.
std::string fileline(double lambda, double L, std::int32_t tau, double delta, double ndetect,
                     std::int32_t nfalse, double arl);

}  // namespace ewma

#endif  // EWMA_IO_LINES_H_
