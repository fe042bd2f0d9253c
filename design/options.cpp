/*
 * Turns the command line into the Options the design runs on, or into one line saying why it
 * cannot. parseargs reads the arguments once from left to right and hands lists and the criterion
 * to helpers, which store into the same Options and return "" on success. Checks that involve
 * several options wait until the loop has ended, because options may come in any order. Lambdas
 * and shifts are rounded to 10 decimals before duplicates are merged, so equality is judged on the
 * stored values. Remarks that do not stop the run are collected in o.notes.
 */
#include "design/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <utility>

#include "design/output.h"
#include "text/text.h"

namespace ewma::design {

using text::parsenumber;

// parseargs returns this only when a best lambda is to be searched; with --chart or --phase1 a
// first shift of 0 is accepted.
const std::string_view SHIFTZERO = "the best lambda for a shift of 0 is the one that never signals";

const std::string_view USAGE =
    "usage: ewma-arl-design --arl0 A [--lambda LIST | FROM:TO:STEP | FROM:TO] [--shift D]...\n"
    "                       [--tau T,...] [KIND] [--csv] [--max-seconds S]\n"
    "       ewma-arl-design --chart LAMBDA L... [--shift D]... [--tau T,...] [KIND]\n"
    "                       [--csv] [--max-seconds S]\n"
    "       ewma-arl-design --help | --version\n"
    "KIND: [--limits exact|constant|both] [--sided two|upper|lower [--reflect Z]]\n"
    "      [--phase1 M [--subgroup N] [--estimated mean|sd|both] [--unbiased]\n"
    "       [--criterion average|exceed:E:P]]\n";
// The ranges and defaults are plain text here, not built from the constants, so a change to
// DEFAULTLAMBDAS or MAXPHASE1 has to be repeated in it.
const std::string_view HELP =
    "L for a target in-control ARL, for each lambda of a list, with the run length's\n"
    "mean, SD and 10/50/90 % quantiles, in control and at each shift D for a change\n"
    "after step T and at step 0; with a shift, the lambda that detects the first\n"
    "shift fastest after step T, searched over the whole range. Or, with --chart,\n"
    "the same figures of charts given by their lambda and L.\n"
    "\n"
    "  --arl0 A          the in-control ARL the chart is to have (1.0001 <= A <= 20000)\n"
    "  --chart LAMBDA L  a chart to evaluate as it is (0.001 <= LAMBDA <= 1, L > 0);\n"
    "                    repeat it for more; not with --arl0 or --lambda\n"
    "  --lambda LIST     lambdas of the table, each from 0.001 to 1: a comma list\n"
    "                    (0.05,0.1), a range FROM:TO:STEP, or FROM:TO (the default\n"
    "                    ones within it); at most 1000; the best lambda is searched\n"
    "                    from the smallest to the largest\n"
    "                    (default: 0.05,0.075,0.1,0.15,0.2,0.25,0.3,0.4,0.5,0.75,1,\n"
    "                    searched from 0.02 to 1)\n"
    "  --shift D         a shift of the mean in standard deviations, from -1000 to\n"
    "                    1000; repeat it or give a comma list; the best lambda is\n"
    "                    for the first\n"
    "  --tau T,...       the change points the delays are judged at, each 0 to 10000\n"
    "                    or steady (the steady state); the best lambda at the first\n"
    "                    (default 50; the delays at 0 are shown too)\n"
    "  --limits K        exact (the limits of ewma-arl, the default), constant (the\n"
    "                    asymptote from step 1, as published tables have it), or both\n"
    "  --sided S         two (the default), upper or lower: a one-sided chart\n"
    "  --reflect Z       the barrier a one-sided chart's statistic is reflected at\n"
    "                    (default 0), below its limit\n"
    "  --phase1 M        the mean and sigma are estimated from a Phase I sample of M\n"
    "                    observations (or subgroups): the table gives the in-control\n"
    "                    ARL averaged over the samples, its SD, the 10/50/90 % points\n"
    "                    of the conditional ARL0 and its chance to fall below 1 - E\n"
    "                    (0.8 by default) of the target, and the ARL at each shift\n"
    "                    averaged likewise; no best lambda is searched\n"
    "  --subgroup N      subgroups of N, charted by their means (default 1)\n"
    "  --estimated E     mean, sd or both (the default): what Phase I estimates\n"
    "  --unbiased        sigma-hat divided by c4 (by default the SD as it is)\n"
    "  --criterion C     with --arl0: average (the default: the average ARL0 is the\n"
    "                    target) or exceed:E:P (the smallest L whose conditional\n"
    "                    ARL0 is below (1 - E) times the target with chance at most P)\n"
    "  --csv             the table as CSV, one row per chart and the best on its own\n"
    "  --max-seconds S   refuse a computation expected to take longer (default 60)\n"
    "  --help, --version\n";

namespace {

// Kept in ascending order: a range FROM:TO takes its inner values from here as they come, and its
// table then ascends too.
constexpr double DEFAULTLAMBDAS[] = {0.05, 0.075, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5, 0.75, 1.0};
// The finest step of a range: lambdas are taken to 10 decimals.
constexpr double MINSTEP = 1e-10;
// The largest Phase I sample, and subgroup, taken.
constexpr double MAXPHASE1 = 1e6;

// The values of `v` after the first of each, in order, and a note naming
// those given more than once ("" when none was).
std::string merged(std::vector<double>& v, std::string_view what, std::string_view keeps) {
  // Values are compared exactly, so callers round them first. {0.1, 0.2, 0.1, 0.1} leaves {0.1,
  // 0.2} in `v` and 0.1 once in `twice`, however often it is repeated.
  std::vector<double> once, twice;
  for (double x : v) {
    if (std::find(once.begin(), once.end(), x) == once.end())
      once.push_back(x);
    else if (std::find(twice.begin(), twice.end(), x) == twice.end())
      twice.push_back(x);
  }
  v = std::move(once);
  if (twice.empty()) return "";
  std::string note(what);
  note += twice.size() == 1 ? " " : "s ";
  // At most five repeated values are named, which bounds the length of the note; the dots below
  // stand for the others.
  for (std::size_t i = 0; i < twice.size() && i < 5; ++i)
    note += (i == 0 ? "" : ", ") + numbertext(twice[i]);
  if (twice.size() > 5) note += ", ...";
  note += twice.size() == 1 ? " is" : " are";
  note += " given more than once: ";
  return note.append(keeps);
}

// Parses a --lambda value into the table's lambdas and the search range;
// returns the problem, or "" when it is good. The count is known before
// any list is made.
std::string parselambdas(std::string_view text, Options& o) {
  const auto bad = [&text](std::string_view why) {
    return "--lambda " + quoted(text) + ": " + std::string(why);
  };
  // The count is a double because a range can ask for more than an int holds: 0.001:1:1e-10 has
  // about 1e10 lambdas, 10 digits, which fit the buffer.
  const auto toomany = [&bad](double count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", count);
    return bad(std::string(buf) + " lambdas, more than the " + std::to_string(MAXLAMBDAS) +
               " the design takes");
  };
  // "" for a good lambda, else why not.
  const auto take = [](std::string_view item, double& v) -> std::string {
    // Built by appends: GCC 12 warns of an overlap in "\"" + a call's string.
    if (!parsenumber(item, v))
      return std::string(1, '"').append(quoted(item)) + "\" is not a number";
    v = tendecimals(v);
    // Judges the rounded value, the one that is stored. Written as a negation so that a NaN, for
    // which both comparisons are false, is refused as well.
    if (!(v >= MINLAMBDA && v <= 1.0))
      return "lambda must lie in 0.001 <= lambda <= 1, the lambdas the design computes";
    return "";
  };
  std::vector<double> lambdas;
  if (text.find(':') != std::string_view::npos) {
    std::vector<std::string_view> parts;
    for (std::string_view rest = text;;) {
      const std::size_t colon = rest.find(':');
      parts.push_back(rest.substr(0, colon));
      // Splitting stops at a fourth part, which is enough to know that the text is no range,
      // however many colons follow.
      if (colon == std::string_view::npos || parts.size() > 3) break;
      rest.remove_prefix(colon + 1);
    }
    const char* notrange = "not a range FROM:TO or FROM:TO:STEP";
    double from = 0.0, to = 0.0, step = 0.0;
    // The text holds a colon, so parts[0] and parts[1] exist; parts[2] is read only after the size
    // test has passed.
    if (parts.size() > 3 || !parsenumber(parts[0], from) || !parsenumber(parts[1], to) ||
        (parts.size() == 3 && !parsenumber(parts[2], step)))
      return bad(notrange);
    // Only the verdict of `take` is wanted here: its values are dropped, and FROM and TO get the
    // same rounding below, before they are compared.
    for (std::string_view end : {parts[0], parts[1]}) {
      double v = 0.0;
      if (std::string why = take(end, v); !why.empty()) return bad(why);
    }
    from = tendecimals(from);
    to = tendecimals(to);
    if (from > to) return bad("FROM is above TO");
    if (parts.size() == 3) {
      if (!(step > 0.0) || !std::isfinite(step)) return bad("STEP must be positive");
      if (step < MINSTEP)
        return bad(
            "STEP cannot move FROM: lambdas are taken to 10 decimals, so it must be at "
            "least 0.0000000001");
      // FROM, TO and a STEP of 10 decimals or fewer make a whole count but
      // for rounding far below 1e-6 of a step.
      const double count = std::floor((to - from) / step + 1e-6) + 1.0;
      // Tested while the count is still a double; the conversion to int in the loop would be
      // undefined for a count such as 1e10.
      if (count > static_cast<double>(MAXLAMBDAS)) return toomany(count);
      for (int k = 0; k < static_cast<int>(count); ++k) {
        // The value as typed would be: 0.05 + 2 * 0.05 is 0.15, not the
        // double next to it.
        const double v = tendecimals(from + k * step);
        // The slack can also count one step too many. 0.1:0.2:0.1000000001 gives a count of 2, but
        // the second value, 0.2000000001, lies above TO and is dropped.
        if (v <= to) lambdas.push_back(v);
      }
    } else {
      lambdas.push_back(from);
      // Strictly between the ends, since FROM and TO are added themselves: 0.06:0.2 gives 0.06,
      // 0.075, 0.1, 0.15 and 0.2. With FROM equal to TO the list is that one lambda.
      for (double v : DEFAULTLAMBDAS)
        if (v > from && v < to) lambdas.push_back(v);
      if (to > from) lambdas.push_back(to);
    }
  } else {
    const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    if (count > MAXLAMBDAS) return toomany(static_cast<double>(count));
    for (std::string_view rest = text;;) {
      const std::size_t comma = rest.find(',');
      double v = 0.0;
      if (std::string why = take(rest.substr(0, comma), v); !why.empty()) return bad(why);
      lambdas.push_back(v);
      // Has to come before the step below: npos + 1 wraps to 0, nothing would be removed and the
      // loop would not end.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (std::string note = merged(lambdas, "lambda", "each has one row"); !note.empty())
    o.notes.push_back(std::move(note));
  // Stored only once the whole text is good. A later --lambda replaces the list of an earlier one,
  // whereas --shift adds to its list.
  o.q.lambdas = std::move(lambdas);
  // Each branch above leaves at least one lambda, so there is an element to take. The order typed
  // does not matter: 0.3,0.05,0.1 is searched from 0.05 to 0.3.
  o.q.from = *std::min_element(o.q.lambdas.begin(), o.q.lambdas.end());
  o.q.to = *std::max_element(o.q.lambdas.begin(), o.q.lambdas.end());
  return "";
}

std::string parseshifts(std::string_view text, Options& o) {
  const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  // The shifts of earlier --shift options count too, and so do repeated ones, because duplicates
  // are merged only at the end of parseargs.
  if (o.q.shifts.size() + count > MAXSHIFTS)
    return "--shift: more than " + std::to_string(MAXSHIFTS) + " shifts";
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double v = 0.0;
    if (!parsenumber(item, v))
      return "--shift " + quoted(text) + ": \"" + quoted(item) + "\" is not a number";
    // The negated form refuses a NaN along with the values that are too large.
    if (!(std::fabs(v) <= MAXSHIFT))
      return "--shift " + quoted(text) +
             ": the shift must be a number from -1000 to 1000 (every chart detects a larger "
             "one at the first step)";
    // Added in the order typed, which matters: the first shift is the one the best lambda is
    // searched for. A shift far below 1e-10 becomes 0 here.
    o.q.shifts.push_back(tendecimals(v));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return "";
}

// Parses a --tau list: whole numbers from 0 to MAXTAU, or steady.
std::string parsetaus(std::string_view text, Options& o) {
  std::vector<std::int32_t> taus;
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    if (item == "steady") {
      // The steady state shares the list with the numbers, as a marker in place of a step.
      taus.push_back(STEADY);
    } else {
      // from_chars takes no plus sign, so one is removed first.
      if (item.starts_with('+')) item.remove_prefix(1);
      std::int32_t t = 0;
      const auto r = std::from_chars(item.data(), item.data() + item.size(), t);
      // A minus is refused by its sign, as "-0" would otherwise pass as 0. The error code catches
      // overflow, and the end pointer catches trailing text such as "50x".
      if (item.empty() || item.starts_with('-') || r.ec != std::errc() ||
          r.ptr != item.data() + item.size() || t > MAXTAU)
        return "--tau " + quoted(text) + ": the change point must be a whole number from 0 to " +
               std::to_string(MAXTAU) + " or steady";
      taus.push_back(t);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // The list is replaced as a whole, so the last --tau given holds.
  o.q.taus = std::move(taus);
  return "";
}

// Where a barrier the computation refuses lies: beyond the limit, or so
// far on the other side that the nodes cannot cover the span.
std::string wherebarrier(const Kind& k) {
  // The sign alone decides, so the answer means something only after `computable` has refused the
  // chart: an upper chart refused at 5 is "at or beyond", one refused at -50 "too far from".
  // parseargs compares the result with the second text, so the wording must change in both places.
  const bool beyond = k.sides == Sides::upper ? k.reflect > 0.0 : k.reflect < 0.0;
  return beyond ? "at or beyond" : "too far from";
}

// Parses a --criterion value: average, or exceed:E:P with E and P in (0, 1).
std::string parsecriterion(std::string_view text, Options& o) {
  const std::string head = "--criterion " + quoted(text) + ": ";
  if (text == "average") {
    // Resets E and P along with the choice, so that --criterion average after an exceed:E:P brings
    // back the default E.
    o.criterion = phase1::Criterion{};
    return "";
  }
  if (!text.starts_with("exceed:")) return head + "the criterion is average or exceed:E:P";
  // 7 is the length of "exceed:". For exceed:0.2:0.1 this leaves "0.2:0.1", split at its first
  // colon into E and P; any further colon is judged as part of P.
  std::string_view rest = text.substr(7);
  const std::size_t colon = rest.find(':');
  double e = 0.0, p = 0.0;
  if (colon == std::string_view::npos || !parsenumber(rest.substr(0, colon), e) ||
      !parsenumber(rest.substr(colon + 1), p))
    return head + "the criterion is average or exceed:E:P, E and P numbers";
  if (!(e > 0.0 && e < 1.0) || !(p > 0.0 && p < 1.0))
    return head + "E and P must lie strictly between 0 and 1";
  o.criterion = phase1::Criterion{.exceed = true, .e = e, .p = p};
  return "";
}

}  // namespace

// There are three outcomes: a problem text; "" with `info` set, when help or the version was asked
// for and the closing checks were not run; or "" with `o` complete. The caller therefore has to
// look at `info` before using `o`, which may be partly filled in the first two cases. Arguments
// are judged in order, so an error ahead of --help is reported instead of the help. `o` must come
// in with its defaults, above all a NaN target.
std::string parseargs(const std::vector<std::string>& args, Options& o, std::string& info) {
  bool lambdagiven = false, reflectgiven = false, bothlimits = false, phase1given = false,
       criteriongiven = false, taugiven = false;
  std::string reflecttext;
  Kind kind;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i], value;
    bool hasvalue = false;
    // Splits --name=value at its first equals sign. An empty value, as in "--tau=", still counts
    // as given, so the next argument is not taken in its place.
    if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasvalue = true;
    }
    const auto take = [&]() -> bool {
      if (hasvalue) return true;
      if (i + 1 >= args.size()) return false;
      // The next argument is taken as it stands, even with a leading dash, which is what lets
      // "--shift -1" work.
      value = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      info = "help";
      return "";
    }
    if (a == "--version") {
      info = "version";
      return "";
    }
    if (a == "--csv") {
      o.csv = true;
      continue;
    }
    if (a == "--unbiased") {
      o.sample.unbiased = true;
      phase1given = true;
      continue;
    }
    // Has to name each option of the chain below that takes a value. One missing here is reported
    // as unknown; one missing from the chain would fall to its last branch and be read as
    // --max-seconds.
    const bool known = a == "--arl0" || a == "--lambda" || a == "--shift" || a == "--tau" ||
                       a == "--max-seconds" || a == "--chart" || a == "--limits" ||
                       a == "--sided" || a == "--reflect" || a == "--phase1" || a == "--subgroup" ||
                       a == "--estimated" || a == "--criterion";
    if (!known) {
      if (a.starts_with("-")) return "unknown option \"" + quoted(args[i]) + "\"";
      return "unexpected argument \"" + quoted(a) + "\"";
    }
    // Called after the name is known, so an unknown option does not swallow the argument behind
    // it.
    if (!take()) return std::string(a) + " needs a value";
    if (a == "--arl0") {
      double v = 0.0;
      const std::string head = "--arl0 " + quoted(value) + ": ";
      // Catches what is no usable number at all, including NaN, infinity and anything up to 1; the
      // two tests after it explain why finite targets outside the range are refused.
      if (!parsenumber(value, v) || !std::isfinite(v) || !(v > 1.0))
        return head + "the target in-control ARL must be a number from 1.0001 to 20000";
      if (v < MINARL0) return head + "below 1.0001, where the L of every lambda prints as 0.0000";
      if (v > MAXARL0)
        return head +
               "above 20000, where the cut of every run at 100000 steps sets the mean more "
               "than the chart does";
      o.q.target = v;
    } else if (a == "--chart") {
      if (i + 1 >= args.size()) return "--chart needs two values, LAMBDA and L";
      // LAMBDA has already been taken, so L is the following argument. This also holds for
      // "--chart=0.1 2.7", where only LAMBDA is attached to the option.
      const std::string_view Ltext = args[++i];
      const std::string head = "--chart " + quoted(value) + " " + quoted(Ltext) + ": ";
      double lambda = 0.0, L = 0.0;
      if (!parsenumber(value, lambda) || !(lambda >= MINLAMBDA && lambda <= 1.0))
        return head + "lambda must lie in 0.001 <= lambda <= 1, the lambdas the design computes";
      if (!parsenumber(Ltext, L) || !(L > 0.0) || !std::isfinite(L))
        return head + "L must be a positive number";
      if (o.q.charts.size() >= MAXLAMBDAS)
        return "--chart: more than " + std::to_string(MAXLAMBDAS) + " charts";
      // Lambda is rounded like those of --lambda, but L is kept as typed.
      o.q.charts.push_back(GivenChart{tendecimals(lambda), L});
    } else if (a == "--lambda") {
      if (std::string p = parselambdas(value, o); !p.empty()) return p;
      lambdagiven = true;
    } else if (a == "--shift") {
      if (std::string p = parseshifts(value, o); !p.empty()) return p;
    } else if (a == "--tau") {
      if (std::string p = parsetaus(value, o); !p.empty()) return p;
      taugiven = true;
    } else if (a == "--phase1" || a == "--subgroup") {
      const bool m = a == "--phase1";
      double v = 0.0;
      // The comparison with floor refuses fractions, and the upper bound keeps the cast to int
      // exact.
      if (!parsenumber(value, v) || !(v >= (m ? 2.0 : 1.0)) || !(v <= MAXPHASE1) ||
          v != std::floor(v))
        return std::string(a) + " " + quoted(value) +
               (m ? ": the Phase I sample must be a whole number of observations (or "
                    "subgroups) from 2 to 1000000"
                  : ": a subgroup must be a whole number of observations from 1 to 1000000");
      (m ? o.sample.m : o.sample.n) = static_cast<int>(v);
      if (m)
        o.phase1 = true;
      else
        phase1given = true;
    } else if (a == "--estimated") {
      phase1given = true;
      if (value == "mean") {
        o.sample.estimated = phase1::Estimated::mean;
      } else if (value == "sd") {
        o.sample.estimated = phase1::Estimated::sd;
      } else if (value == "both") {
        o.sample.estimated = phase1::Estimated::both;
      } else {
        return "--estimated " + quoted(value) + ": Phase I estimates the mean, the sd or both";
      }
    } else if (a == "--criterion") {
      phase1given = criteriongiven = true;
      if (std::string p = parsecriterion(value, o); !p.empty()) return p;
    } else if (a == "--limits") {
      // Set anew by each --limits, so a later "--limits exact" cancels an earlier "both".
      bothlimits = value == "both";
      if (bothlimits)
        kind.limits = Limits::exact;  // the constant kind follows it
      else if (!limitsnamed(value, kind.limits))
        return "--limits " + quoted(value) + ": the limits are exact, constant or both";
    } else if (a == "--sided") {
      if (!sidesnamed(value, kind.sides))
        return "--sided " + quoted(value) + ": a chart is two-sided, upper or lower";
    } else if (a == "--reflect") {
      if (!parsenumber(value, kind.reflect) || !std::isfinite(kind.reflect))
        return "--reflect " + quoted(value) + ": the barrier must be a finite number";
      kind.reflect += 0.0;  // no negative zero
      reflectgiven = true;
      reflecttext = value;
    } else {
      double v = 0.0;
      if (!parsenumber(value, v) || !(v > 0.0))
        return "--max-seconds " + quoted(value) + ": must be a positive number of seconds";
      o.maxseconds = v;
    }
  }
  const bool charts = !o.q.charts.empty();
  // From here on the options are checked against each other. The first conflict found is the one
  // reported, so the order of these tests decides which message appears.
  if (phase1given && !o.phase1)
    return "--subgroup, --estimated, --unbiased and --criterion are for a Phase I sample: give "
           "--phase1 M";
  if (o.phase1) {
    if (criteriongiven && charts)
      return "--criterion is for --arl0: a chart evaluated has its L already";
    if (o.sample.unbiased && o.sample.estimated == phase1::Estimated::mean)
      return "--unbiased is for an estimated sigma: give --estimated sd or both";
    if (o.sample.n == 1 && o.sample.estimated != phase1::Estimated::mean && o.sample.m < 2)
      return "--phase1: the SD of individuals needs at least 2 of them";
    if (taugiven)
      return "--tau is not for --phase1: the ARLs under estimation are those from the start";
    // Given as a note, since the table is still computed. With only the mean estimated there is no
    // sigma-hat and nothing to warn of.
    if (o.sample.estimated != phase1::Estimated::mean && phase1::dof(o.sample) < 30)
      o.notes.push_back("sigma-hat on " + std::to_string(phase1::dof(o.sample)) +
                        " degrees of freedom: the average ARL0 and the SDARL are driven by "
                        "samples whose CARL0 is beyond 1e7, counted at about that, so they are "
                        "rough lower bounds; the quantiles and P<c are not affected");
  }
  // A NaN target means that --arl0 was not given. It has to be tested with isnan, because a NaN
  // does not even equal itself.
  if (charts && !std::isnan(o.q.target))
    return "--chart and --arl0 exclude each other: a chart is either evaluated or designed";
  if (charts && lambdagiven)
    return "--lambda is for --arl0: with --chart each chart names its own lambda";
  if (!charts && std::isnan(o.q.target))
    return "--arl0 A is required: the in-control ARL the chart is to have (or --chart LAMBDA L "
           "to evaluate a chart)";
  if (reflectgiven && kind.sides == Sides::two)
    return "--reflect " + quoted(reflecttext) +
           ": a barrier is for a one-sided chart: give --sided upper or lower";
  // With both limits the second kind is a copy that differs only in its limits, so side and
  // barrier are shared, and exact comes before constant in each pair of rows.
  o.q.kinds = {kind};
  if (bothlimits) {
    kind.limits = Limits::constant;
    o.q.kinds.push_back(kind);
  }
  // Only the list is filled in: o.q.from and o.q.to keep their initial values, so the default
  // search may reach beyond the lambdas listed.
  if (!charts && !lambdagiven)
    o.q.lambdas.assign(std::begin(DEFAULTLAMBDAS), std::end(DEFAULTLAMBDAS));
  // A barrier the limit does not clear: for a chart evaluated at its own L,
  // for a design at the largest L the search for it tries.
  for (const Kind& k : o.q.kinds) {
    if (charts) {
      for (const GivenChart& c : o.q.charts) {
        // Tested first for two-sided charts, which take no --reflect: their refusal speaks of the
        // width of the limits rather than of a barrier.
        if (k.sides == Sides::two && !resolved(model(k, c.lambda, c.L)))
          return "--chart " + numbertext(c.lambda) + " " + decimals(c.L, 4) +
                 ": the limits are too wide for the computation (more than 138 times "
                 "lambda), and such a chart never signals";
        // A one-sided chart can fail here without --reflect, since its barrier at 0 also has to
        // suit the limit; the message then names that default.
        if (!computable(model(k, c.lambda, c.L)))
          return (reflectgiven ? "--reflect " + quoted(reflecttext) + ": the barrier is "
                               : std::string("the barrier at 0 is ")) +
                 wherebarrier(k) + " the limit of the chart " + numbertext(c.lambda) + " " +
                 decimals(c.L, 4);
      }
    } else if (reflectgiven) {
      // The limits are narrowest for the smallest lambda, tried by the
      // search whether it is listed or not.
      double lambda = *std::min_element(o.q.lambdas.begin(), o.q.lambdas.end());
      // Matters when the search starts below the list: with the defaults the smallest lambda
      // listed is 0.05, but the search starts at 0.02, so 0.02 is the one tested.
      if (!o.q.shifts.empty()) lambda = std::min(lambda, o.q.from);
      if (!computable(model(k, lambda, widestL(o.q.target))))
        return "--reflect " + quoted(reflecttext) + ": the barrier is " + wherebarrier(k) +
               " the limit at step 1 of lambda " + numbertext(lambda) +
               (wherebarrier(k) == "too far from" ? " for the computation"
                                                  : " for every L of that target");
    }
  }
  // The first of each value keeps its place, so merging does not change which shift is at the
  // front and searched for.
  if (std::string note = merged(o.q.shifts, "shift", "each is shown once"); !note.empty())
    o.notes.push_back(std::move(note));
  // Under a Phase I sample no best lambda is searched: any shift is shown.
  const bool search = !charts && !o.phase1 && !o.q.shifts.empty();
  // An exact comparison is enough, because the shifts are already rounded: one typed as 1e-12 is 0
  // by now.
  if (search && o.q.shifts.front() == 0.0) return std::string(SHIFTZERO);
  // A one-sided chart detects a shift away from its side only by its false
  // alarms, which no search should reward.
  if (search) {
    const double first = o.q.shifts.front();
    // `kind` may by now carry the constant limits, but its side is that of both kinds, so one test
    // covers them. An upper chart with a first shift of -1 is refused; later shifts may point
    // either way, as they are only shown.
    if ((kind.sides == Sides::upper && first < 0.0) || (kind.sides == Sides::lower && first > 0.0))
      return "--shift " + numbertext(first) + ": " +
             (kind.sides == Sides::upper ? "an upper chart detects increases"
                                         : "a lower chart detects decreases") +
             ", so no lambda detects this shift; search for it with --sided " +
             (kind.sides == Sides::upper ? "lower" : "upper") + " or two";
  }
  return "";
}

}  // namespace ewma::design
