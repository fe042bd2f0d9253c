/*
 * Turns the rows of a check and its verdict into lines of text or CSV. One list of columns drives
 * both forms: writetable walks it for the heading and again for each row, shownin picks the
 * columns, and the column's own function gives the field. writeverdict builds a single line from a
 * filled Verdict and leaves early for a chart that cannot signal. The figures and flags must be
 * set before these calls, which keep no state between them.
 */
#include "check/table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "grid/grid.h"
#include "io/fields.h"
#include "text/text.h"

namespace ewma::check {

namespace {

using text::csvnum;
using text::trimmed;

// v with d decimals, "-" where it is undefined; a value that rounds to
// zero without a sign.
std::string num(double v, int d) {
  if (std::isnan(v)) return "-";
  // The largest double has 309 digits before the point, so 400 characters also hold the sign, the
  // point and the few decimals asked for.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  std::string s = buf;
  // With two decimals -0.004 prints as -0.00 and loses its sign, while -0.01 has a 1 in it and
  // keeps it.
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// A p-value in two significant digits.
std::string pnum(double p) {
  if (std::isnan(p)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2g", p);
  return buf;
}

// A count as a plain whole number, without the point of the result file.
std::string whole(double count) {
  const std::string s = text::fixed(count, 0);
  // text::fixed ends such a number with its point, as in 25000., so the last character is cut.
  return s.substr(0, s.size() - 1);
}

// A quantile of the delay, "-" (empty for CSV) where there is none.
std::string quantile(std::int32_t q) { return q > 0 ? std::to_string(q) : "-"; }
std::string csvquantile(std::int32_t q) { return q > 0 ? std::to_string(q) : ""; }

std::string cellname(const Row& r) {
  return "tau " + std::to_string(r.tau) + ", delta " + text::fixed(r.delta, 3);
}

// The columns of both tables in their order. A column is right-aligned in
// its width, heading and values alike; `in` says in which table it is.
enum In { both, checkedonly, computedonly };
struct Column {
  std::string_view head;
  int width;
  std::string_view csvhead;
  In in;
  std::string (*text)(const Row&);
  std::string (*csv)(const Row&);
};

// The checkedonly entries follow r.read without a test, so each row of a table written with
// checked needs it set; the other entries never touch it.
const Column COLUMNS[] = {
    {"tau", 4, "tau", both, [](const Row& r) { return std::to_string(r.tau); },
     [](const Row& r) { return std::to_string(r.tau); }},
    {"delta", 7, "delta", both, [](const Row& r) { return text::fixed(r.delta, 3); },
     [](const Row& r) { return text::fixed(r.delta, 3); }},
    {"count", 8, "count", checkedonly, [](const Row& r) { return text::fixed(r.read->ndetect, 0); },
     [](const Row& r) { return whole(r.read->ndetect); }},
    {"false", 7, "false_alarms", checkedonly,
     [](const Row& r) { return std::to_string(r.read->nfalse); },
     [](const Row& r) { return std::to_string(r.read->nfalse); }},
    {"expected", 10, "expected_false_alarms", both, [](const Row& r) { return num(r.expected, 1); },
     [](const Row& r) { return csvnum(r.expected); }},
    {"ARL", 9, "arl", checkedonly, [](const Row& r) { return text::fixed(r.read->arl, 2); },
     [](const Row& r) { return text::fixed(r.read->arl, 2); }},
    {"computed", 10, "arl_computed", both, [](const Row& r) { return num(r.computed, 2); },
     [](const Row& r) { return csvnum(r.computed); }},
    {"SE", 10, "se", both, [](const Row& r) { return num(r.se, 4); },
     [](const Row& r) { return csvnum(r.se); }},
    {"z false", 9, "z_false_alarms", checkedonly, [](const Row& r) { return num(r.zfalse, 2); },
     [](const Row& r) { return csvnum(r.zfalse, 4); }},
    {"z delay", 9, "z_arl", checkedonly, [](const Row& r) { return num(r.zdelay, 2); },
     [](const Row& r) { return csvnum(r.zdelay, 4); }},
    {"p count", 9, "p_counts", checkedonly, [](const Row& r) { return pnum(r.pcount); },
     [](const Row& r) { return csvnum(r.pcount); }},
    {"SD", 10, "sd", computedonly, [](const Row& r) { return num(r.sd, 2); },
     [](const Row& r) { return csvnum(r.sd); }},
    {"q10", 8, "q10", computedonly, [](const Row& r) { return quantile(r.q10); },
     [](const Row& r) { return csvquantile(r.q10); }},
    {"q50", 8, "q50", computedonly, [](const Row& r) { return quantile(r.q50); },
     [](const Row& r) { return csvquantile(r.q50); }},
    {"q90", 8, "q90", computedonly, [](const Row& r) { return quantile(r.q90); },
     [](const Row& r) { return csvquantile(r.q90); }},
};

bool shownin(const Column& c, bool checked) {
  // With checked set, a checkedonly column gives true == true and is shown, a computedonly one
  // false == true and is not; without checked the two swap.
  return c.in == both || (c.in == checkedonly) == checked;
}

// Right-aligned in the column's width, and never touching the column
// before it.
void put(std::string& line, const Column& c, const std::string& text) {
  // A text as wide as its column gets no padding: 100.000 fills the 7 of delta and would run into
  // tau without this blank. The rest of the line then shifts right, as nothing is cut.
  if (!line.empty() && text.size() >= static_cast<std::size_t>(c.width)) line += ' ';
  if (text.size() < static_cast<std::size_t>(c.width))
    line.append(static_cast<std::size_t>(c.width) - text.size(), ' ');
  line += text;
}

}  // namespace

std::string shortest(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
  // to_chars writes no terminating zero, so the string must end at r.ptr.
  return std::string(buf, r.ptr);
}

const char* countname(Count c) {
  switch (c) {
    case Count::detections:
      return "detections";
    case Count::falsealarms:
      return "false alarms";
    case Count::nosignal:
      return "sequences without a signal";
    case Count::none:
      break;
  }
  return "counts";
}

void writetable(std::ostream& out, const std::vector<Row>& rows, bool checked, bool csv) {
  if (csv) {
    std::string head;
    for (const Column& c : COLUMNS) {
      if (!shownin(c, checked)) continue;
      if (!head.empty()) head += ',';
      head += c.csvhead;
    }
    out << head << '\n';
    for (const Row& r : rows) {
      std::string line;
      bool first = true;
      for (const Column& c : COLUMNS) {
        if (!shownin(c, checked)) continue;
        if (!first) line += ',';
        first = false;
        line += c.csv(r);
      }
      out << line << '\n';
    }
    return;
  }
  std::string head;
  for (const Column& c : COLUMNS)
    if (shownin(c, checked)) put(head, c, std::string(c.head));
  out << head << '\n';
  for (const Row& r : rows) {
    std::string line;
    for (const Column& c : COLUMNS)
      if (shownin(c, checked)) put(line, c, c.text(r));
    // The mark is for the text table alone; CSV has returned above and does not carry r.flagged.
    if (checked && r.flagged) line += "  <-";
    out << line << '\n';
  }
}

// The rows that v points to must still be alive and unmoved, since worstrow and flagged hold
// pointers.
void writeverdict(std::ostream& out, const Verdict& v) {
  std::string line = std::to_string(v.ncell);
  if (v.ncell < NCELL) line += " of " + std::to_string(NCELL);
  line += " cells";
  // Places count from 0: a firstplace above 0 means the cells start inside the grid, and a
  // lastplace below NCELL - 1 that they also stop before its end.
  if (v.firstplace > 0) {
    line += v.lastplace < NCELL - 1 ? " (the file made anew during a run cut short)"
                                    : " (the file made anew during the run)";
  } else if (v.ncell < NCELL) {
    line += " (a run cut short)";
  }
  // For such a chart the line ends in this branch, without z, chi-square or p. When it is not
  // consistent, flagged must hold at least one row, because its front is read without a test.
  if (v.nosignal) {
    line += v.bound > 0.0 ? " of a chart that signals within " + std::to_string(NMAX) +
                                " steps with a probability below " + pnum(v.bound)
                          : std::string(" of a chart that cannot signal");
    line += " (lambda " + trimmed(v.lambdafield) + ", L " + trimmed(v.lfield) + ")";
    if (v.consistent) {
      line += "; every cell reports 0, 0, 0.00: consistent";
    } else {
      line += "; NOT consistent: " + std::to_string(v.flagged.size()) +
              (v.flagged.size() == 1 ? " cell reports" : " cells report") +
              " something other than 0, 0, 0.00, the first at " + cellname(*v.flagged.front());
    }
    out << line << '\n';
    return;
  }
  char buf[200];
  std::snprintf(buf, sizeof buf, "; largest |z| %.2f", v.worst);
  line += buf;
  if (v.worstrow != nullptr)
    line += std::string(v.worstdelay ? ", mean delay" : ", false alarms") + " at " +
            cellname(*v.worstrow);
  std::snprintf(buf, sizeof buf, "; chi-square %.1f on %d degree%s of freedom, p = %.2g", v.chisq,
                v.dof, v.dof == 1 ? "" : "s", v.p);
  line += buf;
  if (v.consistent) {
    line += "; consistent with the computed run lengths";
  } else {
    line += "; NOT consistent with the computed run lengths: ";
    if (!v.flagged.empty()) {
      // With seven flagged cells the first five are named and the line goes on with "and 2 more".
      for (std::size_t i = 0; i < v.flagged.size() && i < 5; ++i) {
        const Row& r = *v.flagged[i];
        if (i > 0) line += "; ";
        line += cellname(r) + " (";
        if (r.worstcount != Count::none) line += countname(r.worstcount);
        // A cell can fail on both, and then reads like tau 50, delta 1.000 (false alarms, mean
        // delay).
        if (r.worstcount != Count::none && r.delayfault) line += ", ";
        if (r.delayfault) line += "mean delay";
        line += ")";
      }
      if (v.flagged.size() > 5) line += " and " + std::to_string(v.flagged.size() - 5) + " more";
    } else {
      // With no cell flagged, the reason given is the p of the chi-square. The limit is only text
      // here and must match the one applied where consistent is set.
      line += "p <= 1e-4";
    }
  }
  out << line << '\n';
}

}  // namespace ewma::check
