#include "chart/program.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "chart/chart.h"
#include "chart/input.h"
#include "chart/options.h"
#include "io/filebuf.h"
#include "io/resultfile.h"
#include "io/sysfile.h"
#include "text/fields.h"
#include "text/text.h"

namespace ewma::chart {

namespace {

constexpr std::string_view PROG = "ewma-chart: ";
constexpr std::string_view VERSION = "ewma-chart 1.0.0\n";

// openfile fills one of the two: the open file, or a problem that already names the path. The
// buffer lives inside this object, so a pointer to it is good only as long as the object is.
struct Opened {
  std::optional<FileBuf> file;
  std::string problem;
};

// The file `path` opened for reading, or the problem, naming it.
void openfile(const std::string& path, const char* what, Opened& o) {
  const std::string name = quoted(path);
  // Told by the name first: Windows opens no directory to be told what it
  // is, and a device name there opens the device.
  if (sysfile::devicename(path.c_str())) {
    o.problem = name + ": is a device, not " + what;
    return;
  }
  if (sysfile::kind(path.c_str()) == sysfile::Kind::directory) {
    o.problem = name + ": is a directory, not " + what;
    return;
  }
  const int fd = sysfile::openread(path.c_str());
  if (fd < 0) {
    o.problem = name + ": cannot be read: " + std::strerror(errno);
    return;
  }
  // A FIFO is read as a pipe is; a directory or a device is no data file.
  const sysfile::Kind kind = sysfile::kind(fd);
  // Asked of the descriptor, so the answer is about the file really opened even if the path was
  // replaced after the test by name. The descriptor is closed here because no FileBuf has been
  // given it yet.
  if (kind != sysfile::Kind::regular && kind != sysfile::Kind::fifo) {
    sysfile::close(fd);
    o.problem = name + ": is " + kindname(kind) + ", not " + what;
    return;
  }
  o.file.emplace(fd);
}

// The chart of the best row of a design, or of the row of --row.
std::string readdesign(Options& o) {
  // Writes to o only after exactly one row has matched, so a returned problem leaves o as it was.
  // What the user gave wins: --limits and --sided narrow the rows, and --reflect replaces the
  // row's barrier.
  Opened f;
  openfile(o.design, "a design file", f);
  if (!f.problem.empty()) return f.problem;
  const std::string name = quoted(o.design);
  // The design's CSV is small: read it line by line, bounded.
  std::string row;
  std::vector<std::string> header;
  // Views of the current line: row must not change between the split and the last use of a field
  // in the same turn.
  std::vector<std::string_view> fields;
  // -1 marks a column the header does not have. lambda, L and best are required, while the other
  // three fall back to defaults.
  int lambdaat = -1, lat = -1, bestat = -1, limitsat = -1, sidesat = -1, reflectat = -1;
  int found = 0;
  std::int64_t line = 0;
  double lambda = NAN, L = NAN, reflect = 0.0;
  Limits limits = Limits::exact;
  Sides sides = Sides::two;
  std::streambuf& in = *f.file;
  // The end of the file clears more, but the turn goes on, so a last line without a newline still
  // counts. When the newline is there, one extra turn finds row empty and stops.
  for (bool more = true; more;) {
    row.clear();
    for (;;) {
      const auto c = in.sbumpc();
      if (c == std::char_traits<char>::eof()) {
        more = false;
        break;
      }
      if (c == '\n') break;
      // Tested before the byte is added, so a line of exactly MAXLINE bytes passes. The counter
      // holds finished lines, hence the + 1 for this one.
      if (row.size() == MAXLINE)
        return name + ": line " + std::to_string(line + 1) + " is too long for a design";
      row += static_cast<char>(c);
    }
    // A failed read also looks like the end of the file. Tested before the line is used, or a
    // design cut off by an error would pass for a whole one.
    if (f.file->failure() != 0)
      return name + ": cannot be read: " + std::strerror(f.file->failure());
    if (!more && row.empty()) break;
    ++line;
    // With the byte order mark left on, the first column's name would match none of those looked
    // for. The carriage return below would spoil the last column in the same way.
    if (line == 1 && row.starts_with("\xEF\xBB\xBF")) row.erase(0, 3);
    if (row.ends_with('\r')) row.pop_back();
    text::splitfields(row, text::Separator::comma, fields);
    if (line == 1) {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string_view h = fields[k];
        const int at = static_cast<int>(k);
        if (h == "lambda") lambdaat = at;
        if (h == "L") lat = at;
        if (h == "best") bestat = at;
        if (h == "limits") limitsat = at;
        if (h == "sides") sidesat = at;
        if (h == "reflect") reflectat = at;
      }
      if (lambdaat < 0 || lat < 0 || bestat < 0)
        return name + ": has no columns lambda, L and best: not a table of ewma-arl-design --csv";
      continue;
    }
    // A column that is absent, or a row too short to reach it, gives an empty field instead of an
    // index out of bounds.
    const auto field = [&](int at) {
      return at >= 0 && static_cast<std::size_t>(at) < fields.size()
                 ? fields[static_cast<std::size_t>(at)]
                 : std::string_view();
    };
    Limits rl = Limits::exact;
    Sides rs = Sides::two;
    // A missing field, or any other, is the default kind.
    limitsnamed(field(limitsat), rl);
    sidesnamed(field(sidesat), rs);
    if (o.limitsgiven && rl != o.limits) continue;
    if (o.sidesgiven && rs != o.sides) continue;
    double rowlambda = NAN;
    // Rows without a readable lambda, blank lines among them, are passed over and not reported.
    if (text::readnumber(field(lambdaat), rowlambda) != text::Number::ok) continue;
    // The match is relative, to allow for rounding in the file: for --row 0.1 the lambda may
    // differ by 1e-10.
    const bool chosen = o.row.empty() ? field(bestat) == "1"
                                      : std::fabs(rowlambda - o.rowlambda) <= 1e-9 * o.rowlambda;
    if (!chosen) continue;
    ++found;
    lambda = rowlambda;
    limits = rl;
    sides = rs;
    // Only a chosen row's L is judged, so a bad one elsewhere in the table does no harm.
    if (text::readnumber(field(lat), L) != text::Number::ok)
      return name + ", line " + std::to_string(line) + ": the L " + quoted(field(lat)) +
             " is not a number";
    reflect = 0.0;
    // A two-sided row keeps 0 whatever its column holds, and a one-sided row without a readable
    // barrier is put back to 0.
    if (rs != Sides::two && text::readnumber(field(reflectat), reflect) != text::Number::ok)
      reflect = 0.0;
  }
  const std::string which = o.row.empty() ? "best row" : "row of lambda " + quoted(o.row);
  if (found == 0)
    return name + ": has no " + which +
           (o.limitsgiven || o.sidesgiven ? " of the kind asked for" : "");
  // The scan goes on past its first match to find this out: taking the first of several would
  // quietly chart a kind the user did not choose.
  if (found > 1)
    return name + ": has " + std::to_string(found) +
           (o.row.empty() ? " best rows" : " rows of lambda " + quoted(o.row)) +
           ", of different kinds: choose one with --limits or --sided";
  o.lambda = lambda;
  o.L = L;
  o.limits = limits;
  o.sides = sides;
  if (!o.reflectgiven) o.reflect = reflect;
  return "";
}

// The points of the chart: individuals, or the means of subgroups.
struct Point {
  std::int64_t index = 0;
  std::string key;
  // An individual's field where it is the text of its value as the CSV
  // writes it, up to the next point; else empty.
  std::string_view text;
  // The count, the mean and the sum of squares about the mean, in that order. An individual v is
  // {1, v, 0}.
  Group g{0, 0.0, 0.0};
};

// Makes points in one of three ways: single values, runs of a fixed size, or runs of rows with
// equal keys. A keyed run is known to be over only when a row with another key has been read, so
// that row is held for the next call. At the end of the data a subgroup short of its size is still
// returned, with its smaller count. The reader is held by reference and must outlive this object.
class Points {
 public:
  Points(Reader& r, const Options& o)
      : r_(r), size_(o.subgroup), grouped_(!o.columns.group.empty()) {}

  // The next point; false at the end or at a problem of the reader's.
  bool next(Point& p) {
    // Callers pass the same Point again and again, so what the last call left is cleared first.
    p.g = {0, 0.0, 0.0};
    p.key.clear();
    p.text = {};
    if (held_) {
      add(p, heldv_);
      p.key = heldkey_;
      held_ = false;
    }
    // -1 means no fixed size: the run ends with its key. An unset size of 0 becomes 1, an
    // individual.
    const std::int64_t want = grouped_ ? -1 : (size_ > 0 ? size_ : 1);
    while (want < 0 || p.g.n < want) {
      double v = 0.0;
      std::string_view key;
      const Reader::Got got = r_.next(v, key);
      // Values gathered so far for this point are dropped. The caller sees the same false as at
      // the end, and must ask the reader which of the two it was.
      if (got == Reader::Got::error) return false;
      if (got == Reader::Got::end) break;
      // Only neighbouring rows are compared: the keys A, A, B, A give three points, of 2, 1 and 1
      // values.
      if (grouped_ && p.g.n > 0 && key != p.key) {
        held_ = true;
        heldv_ = v;
        heldkey_ = key;
        break;
      }
      if (grouped_ && p.g.n == 0) p.key = key;
      if (want == 1) {
        p.g = {1, v, 0.0};
        // The field is kept only if it is already what the CSV would print, which saves formatting
        // the number again.
        if (text::shortest(r_.field())) p.text = r_.field();
        break;
      }
      add(p, v);
    }
    if (p.g.n == 0) return false;
    p.index = ++count_;
    return true;
  }

 private:
  // Welford's update: the mean and the squares about it as the values come.
  static void add(Point& p, double v) {
    ++p.g.n;
    // d is taken from the old mean and the second factor below from the new one, and the update is
    // right only in that order. For 2, 4, 9 the mean goes 2, 3, 5 and the squares 0, 2, 26.
    const double d = v - p.g.mean;
    p.g.mean += d / static_cast<double>(p.g.n);
    p.g.ss += d * (v - p.g.mean);
  }

  Reader& r_;
  std::int64_t size_;
  bool grouped_;
  bool held_ = false;
  double heldv_ = 0.0;
  std::string heldkey_;
  std::int64_t count_ = 0;
};

// A row of the output, in the data's units.
struct Row {
  // Borrowed: the point must stay alive until Writer::row returns.
  const Point* p;
  bool phase1;
  std::int32_t step;  // 0 when not charted
  double value, stat, lower, upper;
  bool signal;
};

// The output, CSV or table, into a buffer written out in large pieces. A
// CSV row is made in place: it is most of the program's work on a long file.
class Writer {
 public:
  // The buffer is written out once it holds CHUNK bytes, and the ROOM beyond takes the row that
  // crosses that mark. The stream and the options are kept by reference.
  Writer(std::ostream& out, const Options& o, bool grouped, bool subgroups)
      : out_(out), o_(o), grouped_(grouped), subgroups_(subgroups), buf_(CHUNK + ROOM) {}

  // Takes text of any length: what does not fit goes out in pieces, with a flush each time CHUNK
  // is reached.
  void text(std::string_view s) {
    while (!s.empty()) {
      const std::size_t n = std::min(s.size(), CHUNK + ROOM - at_);
      std::memcpy(buf_.data() + at_, s.data(), n);
      at_ += n;
      s.remove_prefix(n);
      if (at_ >= CHUNK) flush();
    }
  }

  void header() {
    if (o_.csv) {
      text("point,");
      if (grouped_) text("group,");
      if (subgroups_) text("n,");
      text("phase,step,value,statistic,lower,upper,signal\n");
      return;
    }
    // These widths must match tablerow: 6 for the point, 2 blanks and 10 for the group, 6 for n.
    std::string h = " point";
    if (grouped_) h += "  group     ";
    if (subgroups_) h += "     n";
    for (const char* c : {"value", "statistic", "lower", "upper"}) h += pad(c, width());
    text(h + '\n');
  }

  void row(const Row& r) {
    if (!o_.csv) {
      tablerow(r);
      return;
    }
    if (grouped_) {
      // A key may be long: made apart, then copied.
      std::string k;
      csvtext(k, r.p->key);
      text(std::to_string(r.p->index) + ',' + k + ',');
    } else {
      // put, integer, number and cached do not check for space. They rely on the row starting
      // below CHUNK, which the flush at the end of each row secures for the next one.
      integer(r.p->index);
      put(',');
    }
    if (subgroups_) {
      integer(r.p->g.n);
      put(',');
    }
    if (r.phase1) {
      put('I');
    } else {
      put('I');
      put('I');
    }
    put(',');
    // A point that was not charted has step 0 and NAN for its statistic and limits: the fields
    // stay empty but the commas remain, so the columns hold.
    if (r.step > 0) integer(r.step);
    put(',');
    if (!r.p->text.empty() && r.value == r.p->g.mean) {
      text(r.p->text);
    } else {
      number(r.value);
    }
    put(',');
    number(r.stat);
    put(',');
    cached(r.lower, lower_);
    put(',');
    cached(r.upper, upper_);
    put(',');
    put(r.signal ? '1' : '0');
    put('\n');
    if (at_ >= CHUNK) flush();
  }

  // The position goes back to 0 even if the write failed, so the buffer cannot overrun. The
  // failure stays in the stream's state, where failed finds it.
  void flush() {
    out_.write(buf_.data(), static_cast<std::streamsize>(at_));
    at_ = 0;
  }
  // Whether standard output has failed: a long file is then read no further.
  bool failed() const { return !out_; }

 private:
  // A CSV row but its group's key fits in ROOM.
  static constexpr std::size_t CHUNK = 1 << 16, ROOM = 512;

  struct Cached {
    double v = NAN;
    char t[32];
    std::size_t n = 0;
  };

  // At least 13, and wider from 6 decimals on: 10 decimals give 18.
  int width() const { return 13 > o_.decimals + 8 ? 13 : o_.decimals + 8; }

  static std::string pad(std::string s, int w) {
    if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
  }

  void put(char c) { buf_[at_++] = c; }

  void integer(std::int64_t v) {
    char* b = buf_.data() + at_;
    // A 64-bit integer takes at most 20 characters, so the bound of 24 is not reached.
    at_ = static_cast<std::size_t>(std::to_chars(b, b + 24, v).ptr - buf_.data());
  }
  // The shortest text that reads back as the same double: exact, and the
  // same on every platform.
  void number(double v) {
    // NAN writes nothing, which leaves the field empty. Adding 0.0 below turns a negative zero
    // into a plain 0, and the shortest form of a double takes at most 24 characters of the 32.
    if (std::isnan(v)) return;
    char* b = buf_.data() + at_;
    at_ = static_cast<std::size_t>(std::to_chars(b, b + 32, v + 0.0).ptr - buf_.data());
  }
  // A limit's text, made again only when it changes: after the first steps
  // it does not.
  void cached(double v, Cached& c) {
    // NAN equals nothing, so the first call always makes the text, and a NAN limit gets a length
    // of 0.
    if (!(v == c.v) || std::signbit(v) != std::signbit(c.v)) {
      c.v = v;
      c.n = std::isnan(v)
                ? 0
                : static_cast<std::size_t>(std::to_chars(c.t, c.t + 32, v + 0.0).ptr - c.t);
    }
    // All of the text's room, copied in one move: the buffer has room beyond.
    std::memcpy(buf_.data() + at_, c.t, sizeof c.t);
    // Only the text's own length counts: the next field overwrites the surplus bytes.
    at_ += c.n;
  }
  // A key with a comma, a quote or a newline is put in quotes and its own quotes are doubled: 5"x
  // becomes "5""x".
  static void csvtext(std::string& out, std::string_view s) {
    if (s.find_first_of(",\"\n") == std::string_view::npos) {
      out += s;
      return;
    }
    out += '"';
    for (const char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }

  void tablerow(const Row& r) {
    std::string line = pad(std::to_string(r.p->index), 6);
    if (grouped_) {
      std::string k = quoted(r.p->key);
      // Only pads: a longer key is printed in full and pushes the rest of its line to the right.
      if (k.size() < 10) k.resize(10, ' ');
      line += "  " + k;
    }
    if (subgroups_) line += pad(std::to_string(r.p->g.n), 6);
    for (const double v : {r.value, r.stat, r.lower, r.upper})
      line += pad(std::isnan(v) ? "" : text::fixed(v, o_.decimals), width());
    std::string mark;
    if (r.phase1) mark = "Phase I";
    if (r.signal) mark += mark.empty() ? "signal" : ", signal";
    if (!mark.empty()) line += "  " + mark;
    while (line.ends_with(' ')) line.pop_back();
    text(line + '\n');
  }

  std::ostream& out_;
  const Options& o_;
  bool grouped_, subgroups_;
  std::vector<char> buf_;
  std::size_t at_ = 0;
  Cached lower_, upper_;
};

std::string num(double v) { return text::csvnum(v); }

// Returns the exit status. o is not const because readdesign puts the design's chart into it.
int run(Options& o, std::istream& in, std::ostream& out, std::ostream& err) {
  if (!o.design.empty()) {
    const std::string problem = readdesign(o);
    if (!problem.empty()) {
      err << PROG << problem << '\n';
      return UNUSABLE;
    }
  }
  // Built after the design is read: until then lambda and L are NAN when --design is used.
  Model m{.lambda = o.lambda, .L = o.L, .limits = o.limits, .sides = o.sides, .reflect = o.reflect};
  if (!computable(m)) {
    err << PROG << "lambda " << num(o.lambda) << ", L " << num(o.L)
        << (o.sides == Sides::two ? "" : ", barrier " + num(o.reflect))
        << ": not a chart whose run lengths can be computed";
    if (o.sides != Sides::two) err << " (the barrier must be inside the limit at step 1)";
    err << '\n';
    return UNUSABLE;
  }
  // Declared before the reader that draws on its buffer, so it is destroyed after it.
  Opened f;
  std::streambuf* source = in.rdbuf();
  if (o.file != "-") {
    openfile(o.file, "a data file", f);
    if (!f.problem.empty()) {
      err << PROG << f.problem << '\n';
      return UNUSABLE;
    }
    source = &*f.file;
  }
  const std::string name = o.file == "-" ? "standard input" : quoted(o.file);
  Reader reader(*source, o.columns);
  Points points(reader, o);
  const bool grouped = !o.columns.group.empty();
  const bool subgroups = grouped || o.subgroup > 1;
  const auto readproblem = [&]() -> int {
    // The file's own failure is asked about first, because its errno text says more than the
    // reader, which may have seen only an end.
    if (f.file && f.file->failure() != 0) {
      err << PROG << name << ": cannot be read: " << std::strerror(f.file->failure()) << '\n';
    } else {
      err << PROG << name << ": " << reader.problem() << '\n';
    }
    return UNUSABLE;
  };

  if (!reader.begin()) return readproblem();
  // Phase I: held whole, for the estimates before any row.
  std::vector<Point> phase1;
  Point p;
  while (static_cast<std::int64_t>(phase1.size()) < o.phase1 && points.next(p)) {
    phase1.push_back(p);
    phase1.back().text = {};  // the reader's buffer moves on
  }
  // Must come before the count is judged, or a read error would be reported as too few points.
  if (!reader.problem().empty() || (f.file && f.file->failure() != 0)) return readproblem();
  const char* unit = subgroups ? "subgroups" : "individuals";
  if (static_cast<std::int64_t>(phase1.size()) < o.phase1) {
    err << PROG << name << ": " << phase1.size() << " "
        << (phase1.size() == 1 ? (subgroups ? "subgroup" : "individual") : unit)
        << ", fewer than the " << o.phase1 << " of Phase I\n";
    return UNUSABLE;
  }
  double mu = o.mean, sigma = o.sd;
  std::string meansays = "given", sdsays = "given";
  if (o.phase1 > 0) {
    Estimate e{};
    if (subgroups) {
      std::vector<Group> g;
      for (const Point& q : phase1) g.push_back(q.g);
      e = fromsubgroups(g);
    } else {
      std::vector<double> x;
      // An individual's mean is the value itself.
      for (const Point& q : phase1) x.push_back(q.g.mean);
      e = o.movingrange ? frommovingrange(x) : fromindividuals(x);
    }
    const std::string from = std::to_string(o.phase1) + " " + unit;
    mu = e.mean;
    meansays = "Phase I, " + from;
    // With --sd given only the mean comes from Phase I, and the tests on the estimated sigma do
    // not apply.
    if (std::isnan(sigma)) {
      if (subgroups && e.df == 0.0) {
        err << PROG
            << "every Phase I subgroup has one value: sigma cannot be pooled within them; give "
               "--sd\n";
        return UNUSABLE;
      }
      // A sigma of 0 would make the division in chartrow meaningless. The negated test stops a NAN
      // as well.
      if (!(e.sigma > 0.0)) {
        err << PROG
            << (subgroups ? "all values within each Phase I subgroup are equal: sigma cannot be "
                            "estimated; give --sd\n"
                          : "all Phase I values are equal: sigma cannot be estimated; give --sd\n");
        return UNUSABLE;
      }
      sigma = e.sigma;
      // M points have M - 1 neighbouring pairs: 25 individuals give 24 moving ranges.
      sdsays = o.movingrange ? "Phase I, average moving range / 1.128 of " +
                                   std::to_string(o.phase1 - 1) + " moving ranges"
               : subgroups
                   ? "Phase I, pooled within subgroups, " + num(e.df) + " degrees of freedom"
                   : "Phase I, sample SD, " + num(e.df) + " degrees of freedom";
    }
  }

  Writer w(out, o, grouped, subgroups);
  if (!o.csv) {
    std::string head = "EWMA chart of " +
                       (reader.valuename().empty() ? std::string("the data") : reader.valuename());
    if (grouped) head += " by " + reader.groupname();
    if (o.subgroup > 1) head += " in subgroups of " + std::to_string(o.subgroup);
    w.text(head + " in " + name + "\n");
    w.text("lambda " + num(o.lambda) + ", L " + num(o.L) + ", " + limitsname(o.limits) +
           " limits, " + (o.sides == Sides::two ? "two-sided" : sidesname(o.sides)) +
           (o.sides == Sides::two ? "" : ", barrier " + num(o.reflect)) +
           (o.restart ? ", restarted after each signal" : "") + "\n");
    w.text("in control: mean " + num(mu) + " (" + meansays + "), sigma " + num(sigma) + " (" +
           sdsays + ")\n\n");
  }
  w.header();

  Ewma chart(m);
  std::int64_t signals = 0, phase1signals = 0, firstpoint = 0, npoints = 0;
  std::int32_t firststep = 0;
  // 0 is no point's count, so the first charted point always sets the scale.
  std::int64_t scalen = 0;
  double scale = sigma;
  const auto chartrow = [&](const Point& q, bool inphase1) {
    Row r{.p = &q,
          .phase1 = inphase1,
          .step = 0,
          .value = q.g.mean,
          .stat = NAN,
          .lower = NAN,
          .upper = NAN,
          .signal = false};
    ++npoints;
    if (!inphase1 || o.monitor) {
      // The scale of a subgroup's mean, made again only when its size changes.
      if (q.g.n != scalen) {
        scalen = q.g.n;
        scale = sigma / std::sqrt(static_cast<double>(scalen));
      }
      const double s = scale;
      // The chart works in standard units, and the results are turned back into the data's. With
      // mean 10, sigma 2 and subgroups of 4 the scale is 1: a subgroup mean of 11 goes in as 1,
      // and a statistic of 0.1 comes back as 10.1.
      const Step st = chart.step((q.g.mean - mu) / s);
      r.step = st.j;
      r.stat = mu + st.z * s;
      r.lower = mu + st.lower * s;
      r.upper = mu + st.upper * s;
      r.signal = st.signal;
      if (st.signal) {
        ++signals;
        if (inphase1) ++phase1signals;
        // Indexes start at 1, so 0 can mean that nothing has signalled yet.
        if (firstpoint == 0) {
          firstpoint = q.index;
          firststep = st.j;
        }
        // The step's results are already copied into r, so the row still shows the signal that
        // caused the restart.
        if (o.restart) chart.restart();
      }
    }
    w.row(r);
  };
  for (const Point& q : phase1) chartrow(q, true);
  while (!w.failed() && points.next(p)) chartrow(p, false);
  // The loop above stops alike at the end, at a read error and at failed output. On a read error
  // the rows made so far are written out first, and the status is an error even if a signal was
  // seen.
  if (!reader.problem().empty() || (f.file && f.file->failure() != 0)) {
    w.flush();
    out.flush();
    return readproblem();
  }
  // The counts go with the table only, so that the CSV holds nothing but its header and rows.
  if (!o.csv) {
    std::string s = "\n" + std::to_string(npoints) + " " +
                    (npoints == 1 ? (subgroups ? "subgroup" : "individual") : unit);
    if (o.phase1 > 0) s += ", " + std::to_string(o.phase1) + " in Phase I";
    if (signals == 0) {
      s += ": no signal\n";
    } else {
      s += ": first signal at point " + std::to_string(firstpoint) + " (step " +
           std::to_string(firststep) + "), " + std::to_string(signals) +
           (signals == 1 ? " signal" : " signals");
      if (phase1signals > 0) s += ", " + std::to_string(phase1signals) + " of them in Phase I";
      s += "\n";
    }
    if (reader.missing() > 0)
      s += std::to_string(reader.missing()) +
           (reader.missing() == 1 ? " missing value" : " missing values") + " skipped\n";
    w.text(s);
  }
  // The Writer's buffer has to go into the stream before the stream is flushed, and only then does
  // testing out cover the last rows.
  w.flush();
  out.flush();
  if (!out) {
    err << PROG << "cannot write the table to standard output\n";
    return UNUSABLE;
  }
  return signals > 0 ? SIGNAL : NOSIGNAL;
}

}  // namespace

int chartmain(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err) {
  Options o;
  std::string info;
  const std::string problem = parseargs(args, o, info);
  // info is looked at before the problem. The output is flushed before its state is tested, so a
  // failed write of the help text gives the error status.
  if (info == "help") {
    out << USAGE << '\n' << HELP << std::flush;
    return out ? NOSIGNAL : UNUSABLE;
  }
  if (info == "version") {
    out << VERSION << std::flush;
    return out ? NOSIGNAL : UNUSABLE;
  }
  if (!problem.empty()) {
    err << PROG << problem << " (see ewma-chart --help)\n";
    return UNUSABLE;
  }
  return run(o, in, out, err);
}

}  // namespace ewma::chart
