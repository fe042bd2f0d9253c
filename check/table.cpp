#include "check/table.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "check/grid.h"
#include "io/fields.h"

namespace ewma::check {

namespace {

// A value in `w` columns with d decimals, or "-" where it is undefined.
std::string col(double v, int w, int d) {
  char buf[64];
  if (std::isnan(v))
    std::snprintf(buf, sizeof buf, "%*s", w, "-");
  else
    std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  return buf;
}

// For CSV: ten significant digits, or d decimals when d >= 0; empty where
// undefined.
std::string csvnum(double v, int d = -1) {
  if (std::isnan(v)) return "";
  char buf[64];
  if (d < 0)
    std::snprintf(buf, sizeof buf, "%.10g", v);
  else
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
  return buf;
}

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A count as a plain whole number, without the point of the result file.
std::string whole(double count) {
  const std::string s = plainfixed(count, 0);
  return s.substr(0, s.size() - 1);
}

// A quantile in w columns, "-" (empty for CSV, w = 0) where there is none.
std::string quantile(std::int32_t q, int w) {
  if (w == 0) return q > 0 ? std::to_string(q) : "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*s", w, q > 0 ? std::to_string(q).c_str() : "-");
  return buf;
}

std::string cellname(const Row& r) {
  return "tau " + std::to_string(r.tau) + ", delta " + plainfixed(r.delta, 3);
}

}  // namespace

std::string plainfixed(double v, int d) {
  const std::string f = fixedfield(v, 40, d);
  return f.substr(f.find_first_not_of(' '));
}

void writetable(std::ostream& out, const std::vector<Row>& rows, bool checked, bool csv) {
  if (csv) {
    out << (checked ? "tau,delta,count,false_alarms,expected_false_alarms,arl,arl_computed,se,"
                      "z_false_alarms,z_arl\n"
                    : "tau,delta,expected_false_alarms,arl_computed,se,sd,q10,q50,q90\n");
    for (const Row& r : rows) {
      out << r.tau << ',' << plainfixed(r.delta, 3) << ',';
      if (checked) out << whole(r.read->ndetect) << ',' << r.read->nfalse << ',';
      out << csvnum(r.expected) << ',';
      if (checked) out << plainfixed(r.read->arl, 2) << ',';
      out << csvnum(r.computed) << ',' << csvnum(r.se);
      if (checked) out << ',' << csvnum(r.zfalse, 4) << ',' << csvnum(r.zdelay, 4);
      if (!checked) out << ',' << csvnum(r.sd) << ',' << quantile(r.q10, 0) << ','
                        << quantile(r.q50, 0) << ',' << quantile(r.q90, 0);
      out << '\n';
    }
    return;
  }
  out << (checked ? " tau  delta   count  false  expected      ARL  computed        SE  z false"
                    "  z delay\n"
                  : " tau  delta  expected  computed        SE        SD     q10     q50     q90\n");
  for (const Row& r : rows) {
    char head[32];
    std::snprintf(head, sizeof head, "%4d  %5.3f", r.tau, r.delta);
    std::string line = head;
    if (checked) line += fixedfield(r.read->ndetect, 8, 0) + intfield(r.read->nfalse, 7);
    line += col(r.expected, 10, 1);
    if (checked) line += fixedfield(r.read->arl, 9, 2);
    line += col(r.computed, 10, 2) + col(r.se, 10, 4);
    if (!checked)
      line += col(r.sd, 10, 2) + quantile(r.q10, 8) + quantile(r.q50, 8) + quantile(r.q90, 8);
    if (checked) {
      line += col(r.zfalse, 9, 2) + col(r.zdelay, 9, 2);
      if (r.flagged) line += "  <-";
    }
    out << line << '\n';
  }
}

void writeverdict(std::ostream& out, const Verdict& v) {
  std::string line = std::to_string(v.ncell);
  if (v.ncell < NCELL) line += " of " + std::to_string(NCELL);
  line += " cells";
  if (v.ncell < NCELL)
    line += v.firstplace == 0 ? " (a run cut short)" : " (the first cells missing)";
  if (v.nosignal) {
    line += " of a chart that cannot signal (lambda " + trimmed(v.lambdafield) + ", L " +
            trimmed(v.lfield) + ")";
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
      line += "|z| >= 4.5 at " + cellname(*v.flagged.front());
      for (std::size_t i = 1; i < v.flagged.size() && i < 5; ++i)
        line += "; " + cellname(*v.flagged[i]);
      if (v.flagged.size() > 5) line += " and " + std::to_string(v.flagged.size() - 5) + " more";
    } else {
      line += "p <= 1e-4";
    }
  }
  out << line << '\n';
}

}  // namespace ewma::check
