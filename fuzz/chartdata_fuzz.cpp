// ewma-chart on any bytes as its data, in individuals, in subgroups by a
// column and in subgroups of a size by turns: it ends with status 0, 1 or 2,
// a problem in one line of standard error and only then; every row of its
// CSV has the header's fields. And any field that text::shortest takes is
// what to_chars writes for the number read from it.
//
// Input layout: byte 0 chooses the arguments (% 3), the rest is the data.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chart/program.h"
#include "text/fields.h"

namespace {

void check(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Fields of a CSV row, a quoted field whole.
std::size_t fieldcount(std::string_view row) {
  std::size_t n = 1;
  bool quoted = false;
  for (const char c : row) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> args = {"--lambda", "0.2", "--L", "2.5", "--phase1", "3", "--csv"};
  if (data[0] % 3 == 1) args.insert(args.end(), {"--group", "1", "--column", "2"});
  if (data[0] % 3 == 2) args.insert(args.end(), {"--subgroup", "2", "--sd-from", "sd"});
  args.push_back("-");
  std::istringstream in(bytes);
  std::ostringstream out, err;
  const int status = ewma::chart::chartmain(args, in, out, err);
  check(status >= 0 && status <= 2, "status", std::to_string(status));
  const std::string e = err.str();
  if (status == 2) {
    check(!e.empty() && e.find('\n') == e.size() - 1, "one line for a problem", e);
  } else {
    check(e.empty(), "nothing on standard error without a problem", e);
    std::istringstream rows(out.str());
    std::string header, row;
    check(static_cast<bool>(std::getline(rows, header)), "a header", out.str());
    while (std::getline(rows, row))
      check(fieldcount(row) == fieldcount(header), "the header's fields", row);
  }

  // Each line of the data as a field.
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    if (!ewma::text::shortest(line)) continue;
    double v = 0.0;
    check(ewma::text::readnumber(line, v) == ewma::text::Number::ok, "shortest reads", line);
    char b[64];
    const std::string written(b, std::to_chars(b, b + sizeof b, v).ptr);
    check(written == line, "shortest is to_chars's text", line + " -> " + written);
  }
  return 0;
}
