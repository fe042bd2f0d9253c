#include "design/output.h"

#include <algorithm>
#include <cstdint>

#include "io/console.h"
#include "text/text.h"

namespace ewma::design {

using text::csvnum;
using text::fixed;

std::string decimals(double v, int least) {
  for (int d = least; d < 10; ++d) {
    const std::string s = fixed(v, d);
    double back = 0.0;
    if (text::parsenumber(s, back) && back == v) return s;
  }
  return fixed(v, 10);
}

std::string numbertext(double v) { return decimals(v, 3); }

std::string quoted(std::string_view text) {
  constexpr std::size_t LONGEST = 40;
  if (text.size() <= LONGEST) return shown(text);
  return shown(text.substr(0, LONGEST)) + "...";
}

std::string tautag(std::int32_t tau) { return tau == STEADY ? "steady" : std::to_string(tau); }

std::string aftertau(std::int32_t tau) {
  return tau == STEADY ? "in the steady state" : "after step " + std::to_string(tau);
}

std::string rangetext(const Options& o) {
  return numbertext(o.q.from) + " to " + numbertext(o.q.to);
}

namespace {

// A text right-aligned in w columns after one blank, so that neighbouring
// columns never touch, however long a value is.
std::string col(const std::string& s, int w) {
  const std::size_t width = static_cast<std::size_t>(std::max(w, 0));
  std::string out(1 + (s.size() < width ? width - s.size() : 0), ' ');
  return out.append(s);
}

// No detection is possible at all: the figures are 0, as Figures gives them.
bool none(const Figures& f) { return !(f.mean > 0.0); }

std::string tagged(const char* what, std::int32_t tau, double shift) {
  return std::string(what) + "_tau" + tautag(tau) + "_delta" + numbertext(shift);
}

// The in-control cell (change at step 0, shift 0) is the one the first
// columns give: at shift 0 and change point 0 only its delay is repeated,
// under its own name, so that no column name comes twice.
bool spreadshown(std::int32_t tau, double shift) { return !(tau == 0 && shift == 0.0); }

// The figures of a cell, or dashes where no detection is possible.
std::string spread(const Figures& f, int wmean) {
  if (none(f)) return col("-", wmean) + col("-", 8) + col("-", 6) + col("-", 6) + col("-", 6);
  return col(fixed(f.mean, 2), wmean) + col(fixed(f.sd, 2), 8) + col(std::to_string(f.q10), 6) +
         col(std::to_string(f.q50), 6) + col(std::to_string(f.q90), 6);
}

}  // namespace

void writecsv(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  const std::vector<std::int32_t> taus = changepoints(o.q.taus);
  out << "lambda,L,arl0,best,sd_tau0_delta0.000,q10_tau0_delta0.000,q50_tau0_delta0.000,"
         "q90_tau0_delta0.000";
  for (double d : o.q.shifts) {
    for (std::int32_t t : taus) {
      out << ',' << tagged("delay", t, d);
      if (spreadshown(t, d))
        for (const char* w : {"sd", "q10", "q50", "q90"}) out << ',' << tagged(w, t, d);
    }
  }
  // The kind of each chart, and the chances of no detection, after the
  // columns of old, which scripts read by name or place.
  out << ",limits,sides,reflect,pnosignal_tau0_delta0.000";
  for (double d : o.q.shifts)
    for (std::int32_t t : taus)
      if (spreadshown(t, d))
        out << ',' << tagged("pfalse", t, d) << ',' << tagged("pnosignal", t, d);
  out << '\n';
  for (const Design& r : rows) {
    const Figures& f = r.incontrol;
    out << numbertext(r.lambda) << ',' << decimals(r.L, 4) << ',' << csvnum(f.mean) << ','
        << (r.best ? 1 : 0) << ',' << csvnum(f.sd) << ',' << f.q10 << ',' << f.q50 << ',' << f.q90;
    for (std::size_t s = 0; s < o.q.shifts.size(); ++s) {
      for (std::size_t t = 0; t < taus.size(); ++t) {
        const Figures& g = r.at[s][t];
        out << ',' << csvnum(g.mean);
        if (spreadshown(taus[t], o.q.shifts[s]))
          out << ',' << csvnum(g.sd) << ',' << g.q10 << ',' << g.q50 << ',' << g.q90;
      }
    }
    out << ',' << limitsname(r.kind.limits) << ',' << sidesname(r.kind.sides) << ','
        << (r.kind.sides == Sides::two ? "" : csvnum(r.kind.reflect)) << ',' << csvnum(f.pnosignal);
    for (std::size_t s = 0; s < o.q.shifts.size(); ++s) {
      for (std::size_t t = 0; t < taus.size(); ++t) {
        if (!spreadshown(taus[t], o.q.shifts[s])) continue;
        const Figures& g = r.at[s][t];
        out << ',' << (taus[t] == STEADY ? "" : csvnum(g.pfalse)) << ',' << csvnum(g.pnosignal);
      }
    }
    out << '\n';
  }
}

namespace {

// What the headings say of the sides, where the chart is one-sided.
std::string sidestext(const Options& o) {
  const Kind& k = o.q.kinds.front();
  if (k.sides == Sides::two) return "";
  return std::string(", ") + sidesname(k.sides) + " one-sided, reflected at " +
         decimals(k.reflect, 1);
}

// The mean, SD and median of a cell, or dashes where no detection is
// possible.
std::string shortspread(const Figures& f) {
  if (none(f)) return col("-", 8) + col("-", 8) + col("-", 6);
  return col(fixed(f.mean, 2), 8) + col(fixed(f.sd, 2), 8) + col(std::to_string(f.q50), 6);
}

// Charts evaluated with both kinds of limits: each cell of the chart on one
// row, the exact limits' figures beside the constant limits', so that what
// the narrow early limits do is read along the row.
void writepairs(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  out << "The run length after a change at step tau (0: start at step 0)" << sidestext(o) << '\n';
  out << "                                 exact limits          |  constant limits\n";
  out << " lambda       L    tau   shift      ARL       SD    q50 |      ARL       SD    q50\n";
  const auto line = [&](const Design& e, std::int32_t tau, double shift, const Figures& fe,
                        const Figures& fc) {
    out << col(numbertext(e.lambda), 6) << col(decimals(e.L, 4), 7) << col(tautag(tau), 6)
        << col(numbertext(shift), 7) << shortspread(fe) << " |" << shortspread(fc) << '\n';
  };
  for (std::size_t g = 0; g + 2 <= rows.size(); g += 2) {
    const Design& e = rows[g];
    const Design& c = rows[g + 1];
    line(e, 0, 0.0, e.incontrol, c.incontrol);
    for (std::size_t t = 0; t < e.taus.size(); ++t)
      for (std::size_t s = 0; s < o.q.shifts.size(); ++s)
        if (spreadshown(e.taus[t], o.q.shifts[s]))
          line(e, e.taus[t], o.q.shifts[s], e.at[s][t], c.at[s][t]);
  }
}

// Charts evaluated: a row per chart, change point and shift, the first of
// each chart in control; the kinds of one chart on adjacent rows, so that
// each cell of the exact and the constant limits stand together.
void writecharts(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  if (o.q.kinds.size() == 2) return writepairs(out, o, rows);
  out << "The run length after a change at step tau (0: start at step 0)" << sidestext(o) << '\n';
  out << " lambda       L   limits    tau   shift      ARL       SD    q10    q50    q90   "
         "pfalse\n";
  const auto line = [&](const Design& r, std::int32_t tau, double shift, const Figures& f) {
    out << col(numbertext(r.lambda), 6) << col(decimals(r.L, 4), 7)
        << col(limitsname(r.kind.limits), 8) << col(tautag(tau), 6) << col(numbertext(shift), 7)
        << spread(f, 8) << col(tau == STEADY ? "-" : fixed(f.pfalse, 4), 8) << '\n';
  };
  const std::size_t kinds = o.q.kinds.size();
  for (std::size_t g = 0; g + kinds <= rows.size(); g += kinds) {
    const auto kind = [&](std::size_t k) -> const Design& { return rows[g + k]; };
    for (std::size_t k = 0; k < kinds; ++k) line(kind(k), 0, 0.0, kind(k).incontrol);
    const Design& first = kind(0);
    for (std::size_t t = 0; t < first.taus.size(); ++t)
      for (std::size_t s = 0; s < o.q.shifts.size(); ++s)
        if (spreadshown(first.taus[t], o.q.shifts[s]))
          for (std::size_t k = 0; k < kinds; ++k)
            line(kind(k), first.taus[t], o.q.shifts[s], kind(k).at[s][t]);
  }
}

}  // namespace

void writetable(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  if (!o.q.charts.empty()) return writecharts(out, o, rows);
  const auto head = [](const Design& r) {
    return col(numbertext(r.lambda), 6) + col(fixed(r.L, 4), 7) + col(limitsname(r.kind.limits), 8);
  };
  out << "In control, target ARL " << decimals(o.q.target, 2)
      << ": L and the run length (start at step 0)" << sidestext(o) << '\n';
  out << " lambda       L   limits     ARL0       SD    q10    q50    q90\n";
  for (const Design& r : rows) {
    out << head(r) << spread(r.incontrol, 8);
    if (r.best) {
      out << "  best for shift " << numbertext(o.q.shifts.front()) << ' '
          << aftertau(o.q.taus.front());
      if (r.edge) out << ", at an end of the range searched, " << rangetext(o);
    }
    out << '\n';
  }
  // Two change points side by side at most, so that a line stays readable.
  const std::vector<std::int32_t> taus = changepoints(o.q.taus);
  for (std::size_t s = 0; s < o.q.shifts.size(); ++s) {
    for (std::size_t t0 = 0; t0 < taus.size(); t0 += 2) {
      const bool pair = t0 + 1 < taus.size();
      const std::int32_t first = taus[t0];
      out << "\nShift " << numbertext(o.q.shifts[s]) << ": the delay of a detection "
          << (first == STEADY ? "in the steady state" : "after a change at step " + tautag(first));
      if (pair)
        out << " | "
            << (taus[t0 + 1] == STEADY ? "in the steady state" : "at step " + tautag(taus[t0 + 1]));
      out << "\n lambda       L   limits    delay       SD    q10    q50    q90";
      if (pair) out << " |  delay       SD    q10    q50    q90";
      out << '\n';
      for (const Design& r : rows) {
        out << head(r) << spread(r.at[s][t0], 8);
        if (pair) out << " |" << spread(r.at[s][t0 + 1], 6);
        if (r.best && s == 0 && t0 == 0) out << "  <- best";
        out << '\n';
      }
    }
  }
}

}  // namespace ewma::design
