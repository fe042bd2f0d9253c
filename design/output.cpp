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
  return std::string(what) + "_tau" + std::to_string(tau) + "_delta" + numbertext(shift);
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
  out << "lambda,L,arl0,best,sd_tau0_delta0.000,q10_tau0_delta0.000,q50_tau0_delta0.000,"
         "q90_tau0_delta0.000";
  for (double d : o.q.shifts) {
    for (std::int32_t t : changepoints(o.q.tau)) {
      out << ',' << tagged("delay", t, d);
      if (spreadshown(t, d))
        for (const char* w : {"sd", "q10", "q50", "q90"}) out << ',' << tagged(w, t, d);
    }
  }
  out << '\n';
  for (const Design& r : rows) {
    const Figures& f = r.incontrol;
    out << numbertext(r.lambda) << ',' << fixed(r.L, 4) << ',' << csvnum(f.mean) << ','
        << (r.best ? 1 : 0) << ',' << csvnum(f.sd) << ',' << f.q10 << ',' << f.q50 << ',' << f.q90;
    for (std::size_t s = 0; s < o.q.shifts.size(); ++s) {
      for (std::int32_t t : changepoints(o.q.tau)) {
        const Figures& g = t == 0 ? r.atzero[s] : r.attau[s];
        out << ',' << csvnum(g.mean);
        if (spreadshown(t, o.q.shifts[s]))
          out << ',' << csvnum(g.sd) << ',' << g.q10 << ',' << g.q50 << ',' << g.q90;
      }
    }
    out << '\n';
  }
}

void writetable(std::ostream& out, const Options& o, const std::vector<Design>& rows) {
  const auto head = [](const Design& r) {
    return col(numbertext(r.lambda), 6) + col(fixed(r.L, 4), 7);
  };
  out << "In control, target ARL " << decimals(o.q.target, 2)
      << ": L and the run length (start at step 0)\n";
  out << " lambda       L     ARL0       SD    q10    q50    q90\n";
  for (const Design& r : rows) {
    out << head(r) << spread(r.incontrol, 8);
    if (r.best) {
      out << "  best for shift " << numbertext(o.q.shifts.front()) << " after step " << o.q.tau;
      if (r.edge) out << ", at an end of the range searched, " << rangetext(o);
    }
    out << '\n';
  }
  for (std::size_t s = 0; s < o.q.shifts.size(); ++s) {
    out << "\nShift " << numbertext(o.q.shifts[s])
        << ": the delay of a detection after a change at step " << o.q.tau;
    if (o.q.tau != 0) out << " | at step 0";
    out << "\n lambda       L    delay       SD    q10    q50    q90";
    if (o.q.tau != 0) out << " |  delay       SD    q10    q50    q90";
    out << '\n';
    for (const Design& r : rows) {
      out << head(r) << spread(r.attau[s], 8);
      if (o.q.tau != 0) out << " |" << spread(r.atzero[s], 6);
      if (r.best && s == 0) out << "  <- best";
      out << '\n';
    }
  }
}

}  // namespace ewma::design
