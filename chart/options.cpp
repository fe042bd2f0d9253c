/*
 * Turns the command line into an Options value, or into one line naming the first problem met.
 * parseargs works in two stages: a loop takes the arguments left to right and checks each value by
 * itself, then a run of tests judges how they combine. NAN, an empty string or zero in a field
 * stands for "not given", and the second stage reads the fields that way. Fields are written as
 * they are parsed, so Options is half filled when a problem comes back. The messages pass user
 * text through quoted, which the chart program uses too.
 */
#include "chart/options.h"

#include "text/text.h"

namespace ewma::chart {

using text::parsenumber;

const std::string_view USAGE =
    "usage: ewma-chart [--lambda X --L X | --design FILE [--row LAMBDA]] [KIND]\n"
    "                  (--mean M --sd S | --phase1 M [--sd S] [--sd-from sd|moving-range])\n"
    "                  [--column NAME|N] [--subgroup N | --group COLUMN] [--phase1-monitor]\n"
    "                  [--restart] [--csv] [--decimals D] FILE|-\n"
    "       ewma-chart --help | --version\n"
    "KIND: [--limits exact|constant] [--sided two|upper|lower [--reflect Z]]\n";
const std::string_view HELP =
    "Runs an EWMA chart on the data of FILE (- for standard input): numbers one per\n"
    "line or in columns separated by commas, tabs or blanks, with or without a header\n"
    "row. Prints one row per point: the charted value, the statistic, its limits at\n"
    "that step and a mark where it signals; then the first signal and their count.\n"
    "\n"
    "  --lambda X, --L X  the chart: its smoothing weight and the width of its limits\n"
    "                     (default 0.1 and 2.814)\n"
    "  --design FILE      the chart of the best row of ewma-arl-design --csv\n"
    "  --row LAMBDA       that file's row of this lambda instead\n"
    "  --limits K         exact (the default: widening to their asymptote) or constant\n"
    "  --sided S          two (the default), upper or lower: a one-sided chart\n"
    "  --reflect Z        the barrier of a one-sided statistic, in standard units\n"
    "  --mean M, --sd S   the in-control mean and standard deviation of a value\n"
    "  --phase1 M         estimate them from the first M points, charted after them\n"
    "  --sd-from K        sd (the default: the sample SD, pooled within subgroups) or\n"
    "                     moving-range (individuals: the average moving range / 1.128)\n"
    "  --phase1-monitor   chart the Phase I points too, as a retrospective check\n"
    "  --column C         the column charted, by header name or number (default: the\n"
    "                     first numeric one)\n"
    "  --subgroup N       chart the means of N consecutive values\n"
    "  --group C          chart the means of runs of rows with the same value in C\n"
    "  --restart          start the statistic anew after each signal\n"
    "  --csv              the rows as CSV, with a header\n"
    "  --decimals D       of the table's numbers (default 4)\n"
    "  --help, --version\n"
    "\n"
    "A missing value (an empty field, NA) is skipped and counted. Exit status: 0 no\n"
    "signal, 1 at least one signal, 2 an error.\n";

// Works on bytes, not characters: a UTF-8 é comes out as \xC3\xA9, and the cut after 60 bytes can
// fall inside a character. The result has at most 243 characters, 60 escapes of four and the dots.
// A backslash in the text is passed as it is, so the result is for reading, not for turning back.
std::string quoted(std::string_view text) {
  std::string q;
  static const char* hex = "0123456789ABCDEF";
  for (const char c : text.substr(0, 60)) {
    // Where char is signed, a byte from 128 up would be negative and index hex out of its bounds.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b > 126) {
      q += "\\x";
      q += hex[b >> 4];
      q += hex[b & 15];
    } else {
      q += c;
    }
  }
  if (text.size() > 60) q += "...";
  return q;
}

namespace {

// The value is read as a double and then tested, so 20.0 is as whole as 20 wherever parsenumber
// takes it. The bounds are compared as doubles, so they must stay within 2^53 to be exact. On
// failure n keeps its old value.
bool wholenumber(std::string_view v, std::int64_t least, std::int64_t most, std::int64_t& n) {
  double d = 0.0;
  // The negated comparisons also turn away a NAN, which would slip through d < least.
  if (!parsenumber(v, d) || !(d >= static_cast<double>(least)) ||
      !(d <= static_cast<double>(most)) || d != std::floor(d))
    return false;
  // Converted only after the range test, since casting a double that does not fit the integer is
  // undefined.
  n = static_cast<std::int64_t>(d);
  return true;
}

}  // namespace

std::string parseargs(const std::vector<std::string>& args, Options& o, std::string& info) {
  bool filegiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i], value;
    bool hasvalue = false;
    // Split at the first equals sign, so --design=a=b.csv names the file a=b.csv. An argument
    // without the two dashes is left whole and can be a FILE with that sign in its name.
    if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasvalue = true;
    }
    // Ends the parsing at once: later arguments are not looked at, and a missing FILE is no
    // problem. A bad argument before it has already been returned.
    if (a == "--help" || a == "-h") {
      info = "help";
      return "";
    }
    if (a == "--version") {
      info = "version";
      return "";
    }
    const bool flag = a == "--csv" || a == "--restart" || a == "--phase1-monitor";
    if (flag) {
      if (hasvalue) return std::string(a) + " takes no value";
      // Each flag is or-ed with its old value, so --restart after --csv does not clear csv.
      o.csv = o.csv || a == "--csv";
      o.restart = o.restart || a == "--restart";
      o.monitor = o.monitor || a == "--phase1-monitor";
      continue;
    }
    if (a == "--") {
      // Exactly one argument must follow, and it is taken as it stands: this is how a FILE whose
      // name starts with a dash is given.
      if (i + 2 != args.size()) return "one FILE after --";
      if (filegiven) return "one FILE only";
      o.file = args[i + 1];
      filegiven = true;
      break;
    }
    const bool known = a == "--lambda" || a == "--L" || a == "--design" || a == "--row" ||
                       a == "--limits" || a == "--sided" || a == "--reflect" || a == "--mean" ||
                       a == "--sd" || a == "--phase1" || a == "--sd-from" || a == "--column" ||
                       a == "--subgroup" || a == "--group" || a == "--decimals";
    if (!known) {
      // A lone dash is no option: it falls through and becomes the FILE, meaning standard input.
      if (a.starts_with("-") && a != "-") return "unknown option \"" + quoted(args[i]) + "\"";
      if (filegiven) return "unexpected argument \"" + quoted(a) + "\": one FILE only";
      o.file = args[i];
      filegiven = true;
      continue;
    }
    if (!hasvalue) {
      if (i + 1 >= args.size()) return std::string(a) + " needs a value";
      // The next argument is the value whatever it looks like, so --mean -3 works, and --design
      // --csv names a file called --csv. Moving i on keeps the loop from parsing it again.
      value = args[++i];
    }
    const std::string shown = std::string(a) + " " + quoted(value) + ": ";
    if (a == "--lambda") {
      if (!parsenumber(value, o.lambda) || !(o.lambda > 0.0 && o.lambda <= 1.0))
        return shown + "lambda must be a number above 0, at most 1";
    } else if (a == "--L") {
      if (!parsenumber(value, o.L) || !(o.L > 0.0) || !std::isfinite(o.L))
        return shown + "L must be a positive number";
    } else if (a == "--design") {
      o.design = value;
    } else if (a == "--row") {
      if (!parsenumber(value, o.rowlambda) || !(o.rowlambda > 0.0 && o.rowlambda <= 1.0))
        return shown + "the row is named by its lambda, above 0, at most 1";
      // The text is kept beside the number: messages quote it, and being non-empty it tells
      // readdesign to look for this row instead of the best one.
      o.row = value;
    } else if (a == "--limits") {
      if (!limitsnamed(value, o.limits)) return shown + "the limits are exact or constant";
      // Needed because exact is both the default and a legal choice: only a kind that was asked
      // for filters the rows of a design.
      o.limitsgiven = true;
    } else if (a == "--sided") {
      if (!sidesnamed(value, o.sides)) return shown + "a chart is two-sided, upper or lower";
      o.sidesgiven = true;
    } else if (a == "--reflect") {
      if (!parsenumber(value, o.reflect) || !std::isfinite(o.reflect))
        return shown + "the barrier must be a finite number";
      o.reflect += 0.0;  // no negative zero
      o.reflectgiven = true;
    } else if (a == "--mean") {
      if (!parsenumber(value, o.mean) || !std::isfinite(o.mean))
        return shown + "the mean must be a finite number";
    } else if (a == "--sd") {
      if (!parsenumber(value, o.sd) || !(o.sd > 0.0) || !std::isfinite(o.sd))
        return shown + "the standard deviation must be a positive number";
    } else if (a == "--phase1") {
      // Phase I is held whole: its bound keeps that within a few megabytes.
      if (!wholenumber(value, 2, MAXPHASE1, o.phase1))
        return shown + "Phase I is a whole number of points from 2 to " + std::to_string(MAXPHASE1);
    } else if (a == "--sd-from") {
      if (value == "moving-range") {
        o.movingrange = true;
      } else if (value == "sd") {
        o.movingrange = false;
      } else {
        return shown + "sigma is estimated from the sd or the moving-range";
      }
    } else if (a == "--column") {
      if (value.empty()) return shown + "name a column";
      o.columns.value = value;
    } else if (a == "--group") {
      if (value.empty()) return shown + "name a column";
      o.columns.group = value;
    } else if (a == "--subgroup") {
      // A size of 1 is accepted and charts individuals, since the code that follows treats only
      // sizes above 1 as subgroups.
      if (!wholenumber(value, 1, 1000000, o.subgroup))
        return shown + "a subgroup is a whole number of values from 1 to 1000000";
    } else if (a == "--decimals") {
      std::int64_t n = 0;
      if (!wholenumber(value, 0, 15, n)) return shown + "the decimals are a whole number to 15";
      o.decimals = static_cast<int>(n);
    }
  }
  if (!filegiven) return "no FILE: name the data file, or - for standard input";
  const bool chart = !std::isnan(o.lambda) || !std::isnan(o.L);
  if (chart && !o.design.empty()) return "--design gives the chart: give no --lambda or --L";
  // With a design both stay NAN here, and readdesign fills them later.
  if (o.design.empty() && std::isnan(o.lambda) && std::isnan(o.L)) {
    // The textbook chart, whose in-control ARL is about 500 with constant limits.
    o.lambda = 0.1;
    o.L = 2.814;
  }
  // Both missing was settled just above, so exactly one is missing here and testing L is enough to
  // pick the message.
  if (o.design.empty() && (std::isnan(o.lambda) || std::isnan(o.L)))
    return std::isnan(o.L) ? "--lambda without --L" : "--L without --lambda";
  if (!o.row.empty() && o.design.empty()) return "--row names a row of the --design file";
  // Only an explicit --sided two clashes. Without --sided the sides may still come from the
  // design's row, which has not been read yet.
  if (o.reflectgiven && o.sidesgiven && o.sides == Sides::two)
    return "--reflect is for a one-sided chart: give --sided upper or lower";
  if (o.subgroup > 0 && !o.columns.group.empty()) return "--subgroup or --group, not both";
  // The next four tests leave two forms: mean and sd both given with phase1 at 0, or phase1 of at
  // least 2 with the mean estimated and the sd either given or NAN. The run relies on this when it
  // chooses what to estimate.
  if (!std::isnan(o.mean) && std::isnan(o.sd))
    return "--mean without --sd: give both, or --phase1 M to estimate them";
  if (std::isnan(o.sd) && o.phase1 == 0)
    return "no in-control mean and sigma: give --mean and --sd, or --phase1 M";
  if (std::isnan(o.mean) && o.phase1 == 0)
    return "--sd without --mean: give --mean too, or --phase1 M to estimate the mean";
  if (o.phase1 > 0 && !std::isnan(o.mean))
    return "--phase1 with --mean and --sd: nothing to estimate";
  if (o.movingrange && (o.subgroup > 1 || !o.columns.group.empty()))
    return "--sd-from moving-range is for individuals: subgroups pool their SDs";
  // Past this test movingrange implies a Phase I, because a missing sd was refused above without
  // one.
  if (o.movingrange && !std::isnan(o.sd)) return "--sd-from with --sd: sigma is given";
  if (o.monitor && o.phase1 == 0) return "--phase1-monitor charts a Phase I: give --phase1 M";
  return "";
}

}  // namespace ewma::chart
