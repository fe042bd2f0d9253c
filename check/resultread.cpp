/*
 * Reads a result file line by line, holds it to the exact form the program writes, and returns its
 * cells or the first fault with its line number. readresult drives the work: nextline hands it one
 * line of bounded length, readfield turns a column into a value and proves the value by writing it
 * again, and the grid place worked out from tau and delta must follow the place before it. The
 * first cell line settles the text of lambda and L, which later lines must repeat. Checks go from
 * coarse to fine, so fields are cut only from a line of full length.
 */
#include "check/resultread.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <span>
#include <streambuf>
#include <string_view>

#include "check/table.h"
#include "grid/grid.h"
#include "io/console.h"
#include "io/lines.h"
#include "text/text.h"

namespace ewma::check {

namespace {

constexpr std::string_view HEADER = FILELAYOUT.header;
constexpr std::size_t LINELEN = FILELEN;
// A line longer than this is not a result line; reading it stops there.
constexpr std::size_t READCAP = LINELEN + 2;

// The chart's fields, then the cell's.
constexpr const Column& LAMBDA = FILECOLUMNS[0];
constexpr const Column& LCOL = FILECOLUMNS[1];
constexpr std::span<const Column> CELLFIELDS = FILELAYOUT.columns.subspan<2>();
// Columns are taken by position below. A layout that no longer starts with lambda and L, or does
// not have five fields after them, stops the build here.
static_assert(LAMBDA.name == "lambda" && LCOL.name == "L" && CELLFIELDS.size() == 5);

// A last line without an LF still comes back as line; end means that no byte was left. After
// toolong the rest of the line is unread, so the caller must stop there.
enum class Got { line, end, toolong };

// The next line without its LF and one CR before it.
Got nextline(std::streambuf& in, std::string& line) {
  line.clear();
  for (;;) {
    // Kept as the stream's int type: a byte FF, as in a UTF-16 mark, arrives as 255 and stays
    // distinct from the end of input.
    const auto c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return line.empty() ? Got::end : Got::line;
    if (c == '\n') break;
    // The two spare characters hold the CR and one character too many, so a line of 79 characters
    // with CR LF is still reported with its exact length. The 81st character before an LF ends the
    // reading.
    if (line.size() == READCAP) return Got::toolong;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Got::line;
}

// The grid as a message names it: "0, 25, 50" and "0 to 2.5 by 0.125".
std::string gridtaus() {
  std::string s;
  for (const std::int32_t tau : TAUS) s += (s.empty() ? "" : ", ") + std::to_string(tau);
  return s;
}
std::string gridshifts() {
  return shortest(DELTAS.front()) + " to " + shortest(DELTAS.back()) + " by " + shortest(DELTASTEP);
}

// Place 4, for example, is tau 25, delta 0.125: 4 % 3 = 1 picks the change point and 4 / 3 = 1 the
// shift.
std::string cellname(int place) {
  return "tau " + std::to_string(celltau(place)) + ", delta " + text::fixed(celldelta(place), 3);
}

// Marks that editors put at the start of a text file, which the program
// never writes.
constexpr struct {
  std::string_view bytes;
  const char* name;
} MARKS[] = {{"\xEF\xBB\xBF", "a UTF-8 byte-order mark (bytes EF BB BF)"},
             {"\xFF\xFE", "a UTF-16 byte-order mark (bytes FF FE)"},
             {"\xFE\xFF", "a UTF-16 byte-order mark (bytes FE FF)"}};

std::string quoted(std::string_view text) {
  std::string q = "\"";
  q += shown(text);
  q += '"';
  return q;
}

// value counts only when ok is true; after a failure it may hold a number read from part of the
// field.
struct Field {
  bool ok = false;
  std::string problem;
  double value = 0.0;
};

// A field read as the program writes it: the value, then the same field
// made again from that value must give back the same text.
Field readfield(std::string_view line, const Column& c, bool special) {
  // Needs a line of full length, since substr throws or comes back short beyond the end.
  const std::string_view text = line.substr(c.at, static_cast<std::size_t>(c.w));
  Field f;
  const std::string what = "the " + std::string(c.name) + " field " + quoted(text);
  if (text.find_first_not_of('*') == std::string_view::npos) {
    f.problem = what + " is a value too wide for its " + std::to_string(c.w) + " columns";
    return f;
  }
  // Blanks are cut off for the parsing only. The field made again is compared with the untrimmed
  // text, so their number and side still matter: "  486.0 " parses as 486, is made again as "
  // 486.00" and is refused.
  const std::size_t start = text.find_first_not_of(' ');
  std::string_view body = start == std::string_view::npos ? "" : text.substr(start);
  const std::size_t end = body.find_last_not_of(' ');
  body = end == std::string_view::npos ? "" : body.substr(0, end + 1);
  bool parsed = false;
  if (body == "NaN" || body == "Inf" || body == "-Inf") {
    if (!special) {
      f.problem = what + " is not a number";
      return f;
    }
    f.value = body == "NaN"   ? std::numeric_limits<double>::quiet_NaN()
              : body == "Inf" ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity();
    parsed = true;
  } else if (c.d == INTEGER) {
    std::int32_t v = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    parsed = r.ec == std::errc() && r.ptr == body.data() + body.size() && !body.empty();
    f.value = v;
  } else {
    // from_chars takes no point without digits before it, nor after it.
    std::string digits(body);
    if (digits.ends_with('.')) digits += '0';
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), f.value,
                                   std::chars_format::fixed);
    // from_chars must use up the whole text. Asking for a point also refuses "nan" and "inf",
    // which from_chars takes in any case of letters, and a count written without its point.
    parsed = r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !body.empty() &&
             body.find('.') != std::string_view::npos;
  }
  const std::string again = columnfield(c, f.value);
  if (!parsed || again != text) {
    f.problem = what + " is not a number as ewma-arl writes it";
    return f;
  }
  f.ok = true;
  return f;
}

}  // namespace

ResultRead readresult(std::istream& in, const TypedChart* typed) {
  ResultRead r;
  std::streambuf* buf = in.rdbuf();
  std::string line;
  std::int64_t lineno = 0;
  // Reports lineno as it stands at the call. The cells read before the fault stay in the result,
  // so a caller must look at ok first.
  const auto fail = [&r, &lineno](std::string problem) {
    r.line = lineno;
    r.problem = std::move(problem);
    return r;
  };
  if (buf == nullptr) return fail("nothing to read");
  int place = -1;
  for (;;) {
    const Got got = nextline(*buf, line);
    if (got == Got::end) break;
    ++lineno;
    // Comes before the length checks: a UTF-8 mark, 78 characters and a CR make 82 bytes, which
    // would otherwise be reported as too long and no more. line holds the first 80 bytes even
    // then.
    if (lineno == 1) {
      for (const auto& mark : MARKS) {
        if (std::string_view(line).starts_with(mark.bytes)) {
          return fail(std::string("starts with ") + mark.name +
                      ", which ewma-arl never writes: an editor has saved the file in its own "
                      "way, and it is no longer a result file as the program wrote it");
        }
      }
    }
    if (got == Got::toolong)
      return fail("longer than the " + std::to_string(LINELEN) + " characters of a result line");
    if (lineno == 1 && line.find_first_not_of(' ') == std::string::npos) {
      r.blankline = true;
      continue;
    }
    if (line.size() != LINELEN) {
      return fail(std::to_string(line.size()) + " characters, where a result line has " +
                  std::to_string(LINELEN));
    }
    if (std::string_view(line).substr(0, HEADER.size()) != HEADER)
      return fail("does not start with the text of a result line, " + quoted(HEADER));

    const std::string lambdafield = line.substr(LAMBDA.at, static_cast<std::size_t>(LAMBDA.w)),
                      lfield = line.substr(LCOL.at, static_cast<std::size_t>(LCOL.w));
    // Printed text is compared, not numbers: a typed lambda of 0.1004 prints " 0.100" and so fits
    // a file with that field. The typed values are kept, since they can have digits that the file
    // has lost.
    if (r.cells.empty() && typed != nullptr) {
      const std::string want = columnfield(LAMBDA, typed->lambda) + columnfield(LCOL, typed->L);
      if (lambdafield + lfield != want) {
        return fail("lambda, L " + quoted(lambdafield + lfield) + ", where the chart given, " +
                    "lambda " + shortest(typed->lambda) + ", L " + shortest(typed->L) +
                    ", prints " + quoted(want));
      }
      r.lambda = typed->lambda;
      r.L = typed->L;
      r.lambdafield = lambdafield;
      r.lfield = lfield;
    } else if (r.cells.empty()) {
      for (const Column* c : {&LAMBDA, &LCOL}) {
        const Field f = readfield(line, *c, true);
        if (!f.ok) {
          const bool stars = line.substr(c->at, static_cast<std::size_t>(c->w)) ==
                             std::string(static_cast<std::size_t>(c->w), '*');
          return fail(f.problem + "; the chart cannot be read from this file" +
                      (stars ? " (give it with --chart LAMBDA L)" : ""));
        }
        (c == &LAMBDA ? r.lambda : r.L) = f.value;
      }
      // Later lines are compared with this text and not with the values, because a NaN would
      // differ from itself.
      r.lambdafield = lambdafield;
      r.lfield = lfield;
    } else if (lambdafield != r.lambdafield || lfield != r.lfield) {
      // A field that no chart prints is at fault itself, not as a chart.
      for (const Column* c : {&LAMBDA, &LCOL}) {
        if (const Field f = readfield(line, *c, true); !f.ok) return fail(f.problem);
      }
      return fail("a line of another chart: lambda, L " + quoted(lambdafield + lfield) +
                  " where line " + std::to_string(r.cells.front().line) + " has " +
                  quoted(r.lambdafield + r.lfield));
    }

    // By position: tau, delta, count, false alarms, mean delay.
    Field f[CELLFIELDS.size()];
    for (std::size_t i = 0; i < CELLFIELDS.size(); ++i) {
      f[i] = readfield(line, CELLFIELDS[i], false);
      if (!f[i].ok) return fail(f[i].problem);
    }
    ReadCell cell{lineno,     0,          static_cast<std::int32_t>(f[0].value),
                  f[1].value, f[2].value, static_cast<std::int32_t>(f[3].value),
                  f[4].value};
    int tauplace = -1;
    for (std::size_t t = 0; t < TAUS.size(); ++t)
      if (TAUS[t] == cell.tau) tauplace = static_cast<int>(t);
    if (tauplace < 0)
      return fail("tau " + std::to_string(cell.tau) + " is not a change point of the grid (" +
                  gridtaus() + ")");
    // Dividing by 0.125, a power of two, is exact, so no tolerance is needed: 0.250 gives 2, 0.100
    // gives 0.8 and is refused, 2.625 gives 21, beyond the last shift's 20.
    const double k = cell.delta / DELTASTEP;
    if (!(k >= 0.0 && k <= NSHIFT - 1 && k == std::floor(k)))
      return fail("delta " + text::fixed(cell.delta, 3) + " is not a shift of the grid (" +
                  gridshifts() + ")");
    // The inverse of celltau and celldelta: tau 50, delta 0.250 gives 2 * 3 + 2 = 8.
    cell.place = static_cast<int>(k) * static_cast<int>(TAUS.size()) + tauplace;
    // place is -1 until a cell has been kept, so the first cell cannot fail here and cells.back()
    // has an element to name. An equal place, the same cell twice, fails too.
    if (cell.place <= place) {
      return fail("the cell tau " + std::to_string(cell.tau) + ", delta " +
                  text::fixed(cell.delta, 3) + " out of the grid's order, after line " +
                  std::to_string(r.cells.back().line));
    }
    // The program writes every cell after the one before it, and after the
    // blank line the first; only a file made anew lacks the blank line.
    if (place >= 0 && cell.place > place + 1) {
      return fail("the cell " + cellname(place + 1) + " is missing: the cell " +
                  cellname(cell.place) + " follows line " + std::to_string(r.cells.back().line) +
                  "'s " + cellname(place) + ", where the program writes none between them");
    }
    if (place < 0 && r.blankline && cell.place > 0) {
      return fail("the cell " + cellname(0) + " is missing: the cell " + cellname(cell.place) +
                  " follows the blank first line, where the program writes the first cell (a "
                  "file made anew during a run has no blank line)");
    }
    place = cell.place;
    // The sum may stay below 25000: 3 detections and no false alarms pass.
    if (cell.ndetect < 0.0 || cell.nfalse < 0 || cell.ndetect + cell.nfalse > NTRIAL) {
      return fail("count and false alarms are not two parts of the " + std::to_string(NTRIAL) +
                  " sequences of a cell");
    }
    if (cell.arl < 0.0 || (cell.ndetect == 0.0 && cell.arl != 0.0))
      return fail("a mean delay of " + text::fixed(cell.arl, 2) + " over " +
                  std::to_string(static_cast<std::int64_t>(cell.ndetect)) + " detections");
    r.cells.push_back(cell);
  }
  if (r.cells.empty()) {
    // fail reports lineno, so 0 puts the fault on the file as a whole and not on the last line
    // read.
    lineno = 0;
    return fail(r.blankline ? "no cell lines: the blank first line alone, of a run of ewma-arl "
                              "stopped before its first cell"
                            : "no cell lines: not a result file of ewma-arl");
  }
  // A file with fewer than 63 cells gets here too; a caller that needs a whole run must count
  // them.
  r.ok = true;
  return r;
}

}  // namespace ewma::check
