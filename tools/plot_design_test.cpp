#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/process.h"
#include "tools/plot_testing.h"

namespace ewma {
namespace {

const std::string TOOL = EWMA_PLOT_DESIGN;

// ewma-arl-design as a program that plot-design can start by its path
// alone: the built one, or, where the tests' programs run under an emulator,
// a script that starts it there.
const std::string& designprogram() {
  static const std::string path = startable(EWMA_ARL_DESIGN_PROGRAM);
  return path;
}

std::uint32_t bigendian(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

class PlotDesign : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shell("command -v gnuplot").status, 0)
        << "gnuplot is missing: install the Debian package gnuplot-nox";
  }

  Outcome plot(const std::string& args, const std::string& designer = designprogram()) {
    return shell("EWMA_ARL_DESIGN=" + shquote(designer) + " " + shquote(TOOL) + " " + args);
  }

  TempDir dir_;
};

// gnuplot takes the script as it is, with a best chart and the ratios below
// and without them.
TEST_F(PlotDesign, DrawsAPictureOfTheSetSize) {
  const std::string out = dir_.path() + "/design.png";
  const struct {
    std::string args, err;
  } rows[] = {
      {"500 1 " + shquote(out) + " --lambda 0.1,0.3,1", ""},
      {"20 2 " + shquote(out) + " --lambda 0.2,0.5 --tau 5000",
       "ewma-arl-design: no lambda from 0.200 to 0.500 is best"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    unlink(out.c_str());
    const Outcome o = plot(r.args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.err.starts_with(r.err)) << o.err;
    EXPECT_EQ(r.err.empty(), o.err.empty()) << o.err;
    const std::string png = readfile(out);
    ASSERT_GT(png.size(), 45u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(bigendian(png, 16), 800u);
    EXPECT_EQ(bigendian(png, 20), 600u);
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    // Nothing but the picture is left beside it.
    EXPECT_EQ(shell("ls " + shquote(dir_.path())).out, "design.png\n");
  }
}

// Wrong usage and what the design refuses: status 2 with the message, and
// no picture; a design program that is not there: status 1.
TEST_F(PlotDesign, RefusalsLeaveNoPicture) {
  const std::string out = dir_.path() + "/design.png";
  const struct {
    std::string args, designer;
    int status;
    const char* err;
  } rows[] = {
      {"500 1", designprogram(), 2, "plot-design: usage: plot-design ARL0 SHIFT OUT.png"},
      {"1 1 " + shquote(out), designprogram(), 2, "ewma-arl-design: --arl0 1: the target"},
      {"500 inf " + shquote(out), designprogram(), 2, "ewma-arl-design: --shift inf:"},
      // The shift as given, not the list the curves add to it.
      {"500 bad " + shquote(out), designprogram(), 2,
       "ewma-arl-design: --shift bad: \"bad\" is not a number"},
      {"500 1,2 " + shquote(out), designprogram(), 2, "plot-design: SHIFT 1,2: one shift"},
      // The target and the shift are the picture's own: the title says them.
      {"500 1 " + shquote(out) + " --arl0 300", designprogram(), 2,
       "plot-design: --arl0: the in-control ARL is the first argument"},
      {"500 1 " + shquote(out) + " --lambda 0.1 --arl0=300", designprogram(), 2,
       "plot-design: --arl0=300: the in-control ARL is the first argument"},
      {"500 1 " + shquote(out) + " --shift 2", designprogram(), 2,
       "plot-design: --shift: the shift is the second argument"},
      {"500 1 " + shquote(out) + " --bogus", designprogram(), 2,
       "ewma-arl-design: unknown option \"--bogus\""},
      {"500 1 " + shquote(dir_.path()), designprogram(), 2, "plot-design: "},
      {"500 1 " + shquote(out), dir_.path() + "/none", 1, "plot-design: ewma-arl-design failed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const Outcome o = plot(row.args, row.designer);
    EXPECT_EQ(o.status, row.status);
    EXPECT_NE(o.err.find(row.err), std::string::npos) << o.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a picture was left";
  }
}

// The help and the version, wherever they stand, are shown and draw nothing.
TEST_F(PlotDesign, HelpAndVersionDrawNothing) {
  const std::string out = dir_.path() + "/design.png";
  const Outcome version = shell(shquote(designprogram()) + " --version");
  ASSERT_EQ(version.status, 0);
  const std::string number = version.out.substr(version.out.rfind(' ') + 1);
  const struct {
    std::string args, out;  // the start of standard output
  } rows[] = {
      {"--help", "usage: plot-design ARL0 SHIFT OUT.png"},
      {"500 1 " + shquote(out) + " --help", "usage: plot-design ARL0 SHIFT OUT.png"},
      {"--version", "plot-design " + number},
      {"500 1 " + shquote(out) + " --lambda 0.1 --version", "plot-design " + number},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const Outcome o = plot(row.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with(row.out)) << o.out;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a picture was drawn";
  }
}

// However drawing fails (work files that cannot be written, as in a full
// TMPDIR, a cut picture, a signal as the picture is put in place), it says
// why, an old picture of the name stays as it was, a new name gets no file,
// and nothing else is left beside them.
TEST_F(PlotDesign, AFailedDrawingLeavesThePictureAsItWas) {
  const std::string pid = "sh -c 'echo $$ >\"$PIDFILE\" && exec \"$0\" \"$@\"' ";
  const std::vector<FailedDrawing> rows = {
      // Writes past the limit fail as on a full disk.
      {"work files that cannot be written",
       "trap '' XFSZ && ",
       "prlimit --fsize=1000 ",
       {},
       "plot-design: cannot write the work files in "},
      {"gnuplot writes part of the picture and ends well",
       "",
       "",
       {{"gnuplot", "printf '\\211PNG' >plot.png\n"}},
       "plot-design: gnuplot wrote no whole picture"},
      {"a signal as the picture is put in place",
       "",
       pid,
       {{"mv", "kill -TERM \"$(cat \"$PIDFILE\")\"\n"}},
       ""},
  };
  expectpicturekept(dir_.path(), "EWMA_ARL_DESIGN=" + shquote(designprogram()),
                    shquote(TOOL) + " 500 1", "--lambda 0.1,1", rows);
}

// The lines of `text`, each split at `sep`.
std::vector<std::vector<std::string>> fields(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    std::vector<std::string> row(1);
    for (const char c : text.substr(from, at - from)) {
      if (c == sep) {
        row.emplace_back();
      } else {
        row.back() += c;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// What goes to gnuplot, caught by a stand-in for it, against the design's
// own table of the same charts.
class PlotDesignScript : public PlotDesign {
 protected:
  void SetUp() override {
    PlotDesign::SetUp();
    bin_ = dir_.path() + "/bin";
    ASSERT_EQ(shell("mkdir " + shquote(bin_) + " " + shquote(caught())).status, 0);
    // Its picture is only the end of a PNG file, which is what the script
    // looks for.
    makeprogram(
        bin_ + "/gnuplot",
        "cp ./*.gp ./*.dat \"$CAUGHT\"/ && printf '\\0\\0\\0\\0IEND\\256B`\\202' >plot.png\n");
  }
  std::string caught() const { return dir_.path() + "/caught"; }
  Outcome plotcaught(const std::string& args) {
    shell("rm -f " + shquote(caught()) + "/*");
    return shell("PATH=" + shquote(bin_) + ":\"$PATH\" CAUGHT=" + shquote(caught()) +
                 " EWMA_ARL_DESIGN=" + shquote(designprogram()) + " " + shquote(TOOL) + " " + args);
  }
  std::string bin_;
};

// The curves drawn, in their order: of the file "row<N>.dat", its column,
// width, colour and title ("" for none).
struct Curve {
  std::size_t row;
  std::string column, width, colour, title;
};
std::vector<Curve> curves(const std::string& gp) {
  std::vector<Curve> drawn;
  for (std::size_t at = 0; (at = gp.find("\"row", at)) != std::string::npos; ++at) {
    const auto word = [&](const std::string& key) {
      const std::size_t from = gp.find(key, at) + key.size();
      return gp.substr(from, gp.find_first_of(" \",\n", from) - from);
    };
    Curve c{std::stoul(gp.substr(at + 4)), word(".dat\" using 1:"), word(" linewidth "),
            word(" rgb \""), ""};
    const std::size_t end = gp.find_first_of(",\n", gp.find(" rgb \"", at) + 15);
    const std::size_t title = gp.find(" title \"", at);
    if (title < end) c.title = gp.substr(title + 8, gp.find('"', title + 8) - title - 8);
    drawn.push_back(c);
  }
  return drawn;
}

// Each chart's curve is its delays after the change at the one change point
// drawn, in the order of the shift, and, below, their ratios to the best
// chart's; the charts in the key by lambda, each in its own colour of the
// ramp, the best last, thick and black, with its delay at SHIFT as the mark;
// the title names the target, the change point and SHIFT in lines that fit
// above the plot.
TEST_F(PlotDesignScript, CurvesAreTheDesignsDelaysAtOneChangePoint) {
  const struct {
    std::string arl0, shift, options;
    std::string curve;              // the curve's shifts beside SHIFT
    std::string tau, target, best;  // as the title names them; best "": none
    std::string column;             // SHIFT as the design's table names it
    std::string note = "";          // the design's own, passed on
  } rows[] = {
      {"500", "1", "--lambda 1,0.1,0.3,0.05", "0.25,0.5,0.75,1.25,1.5,1.75,2,2.25,2.5,2.75,3", "50",
       "500", "1", "1.000"},
      {"5e2", "0.6", "--lambda 0.1,0.3 --tau 0", "0.25,0.5,0.75,1,1.25,1.5,1.75,2,2.25,2.5,2.75,3",
       "0", "500", "0.6", "0.600",
       // From step 0 the smallest lambda is always the fastest.
       "ewma-arl-design: the best lambda 0.100 is at an end of the range searched, 0.100 to 0.300: "
       "a lambda beyond it may be faster\n"},
      // A target at which sequences still run at step 5000, so that a best is named.
      {"1000.5", "2", "--lambda=0.2,0.5 --tau 5000",
       "0.25,0.5,0.75,1,1.25,1.5,1.75,2.25,2.5,2.75,3", "5000", "1000.5", "2", "2.000"},
      // One at which none do: no best, no ratios.
      {"20", "2", "--lambda=0.2,0.5 --tau 5000", "0.25,0.5,0.75,1,1.25,1.5,1.75,2.25,2.5,2.75,3",
       "5000", "20", "", "2.000",
       "ewma-arl-design: no lambda from 0.200 to 0.500 is best for a shift after step 5000: with "
       "each, fewer than one sequence in 25000 runs to step 5000 without a false alarm\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.arl0 + " " + r.shift + " " + r.options);
    const Outcome o = plotcaught(r.arl0 + " " + r.shift + " " + shquote(dir_.path() + "/x.png") +
                                 " " + r.options);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, r.note);
    const std::string gp = readfile(caught() + "/plot.gp");

    // The design's table, with the shift and the curve's shifts as one list.
    const Outcome csv = shell(shquote(designprogram()) + " --csv --arl0 " + r.arl0 + " --shift " +
                              r.shift + "," + r.curve + " " + r.options);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto table = fields(csv.out, ',');
    ASSERT_GE(table.size(), 2u);
    const std::string prefix = "delay_tau" + r.tau + "_delta";
    std::vector<std::map<std::string, std::string>> named(table.size());
    std::vector<std::vector<std::pair<double, double>>> want(table.size());
    std::size_t best = 0;
    for (std::size_t row = 1; row < table.size(); ++row) {
      for (std::size_t c = 0; c < table[0].size(); ++c) {
        named[row][table[0][c]] = table[row][c];
        if (table[0][c].starts_with(prefix))
          want[row].emplace_back(std::stod(table[0][c].substr(prefix.size())),
                                 std::stod(table[row][c]));
      }
      std::sort(want[row].begin(), want[row].end());
      if (named[row]["best"] == "1") best = row;
    }
    EXPECT_EQ(best != 0, !r.best.empty());

    for (std::size_t row = 1; row < table.size(); ++row) {
      SCOPED_TRACE(row);
      std::vector<std::pair<double, double>> drawn;
      std::size_t k = 0;
      for (const auto& line :
           fields(readfile(caught() + "/row" + std::to_string(row) + ".dat"), ' ')) {
        ASSERT_EQ(line.size(), 3u);
        drawn.emplace_back(std::stod(line[0]), std::stod(line[1]));
        if (best == 0) {
          EXPECT_EQ(line[2], "");
        } else {
          ASSERT_LT(k, want[best].size());
          EXPECT_EQ(std::stod(line[2]), drawn.back().second / want[best][k].second);
        }
        ++k;
      }
      EXPECT_EQ(drawn, want[row]);
    }
    EXPECT_EQ(access((caught() + "/row" + std::to_string(table.size()) + ".dat").c_str(), F_OK), -1)
        << "a curve of no chart";

    // Above every chart once, titled; below, where there is a best, again.
    const std::vector<Curve> drawn = curves(gp);
    const std::size_t n = table.size() - 1;
    ASSERT_EQ(drawn.size(), best == 0 ? n : 2 * n) << gp;
    std::vector<std::string> colours;
    for (std::size_t i = 0; i < n; ++i) {
      const Curve& c = drawn[i];
      SCOPED_TRACE(c.row);
      ASSERT_TRUE(c.row >= 1 && c.row <= n);
      EXPECT_EQ(c.column, "2");
      const std::string key = named[c.row]["lambda"] + ", " + named[c.row]["L"];
      if (c.row == best) {
        EXPECT_EQ(i, n - 1) << "the best not last";
        EXPECT_EQ(c.title, "best: " + key);
        EXPECT_EQ(c.colour, "#000000");
        EXPECT_GT(std::stod(c.width), std::stod(drawn[0].width));
        EXPECT_NE(gp.find("\n" + r.column + " " + named[best][prefix + r.column] + "\ne\n"),
                  std::string::npos)
            << gp;
      } else {
        EXPECT_EQ(c.title, key);
        EXPECT_EQ(c.colour.size(), 7u);
        EXPECT_EQ(std::count(colours.begin(), colours.end(), c.colour), 0) << c.colour;
        EXPECT_NE(c.colour, "#000000");
        colours.push_back(c.colour);
        if (i > 0) {
          EXPECT_LE(std::stod(named[drawn[i - 1].row]["lambda"]),
                    std::stod(named[c.row]["lambda"]));
        }
      }
      if (best != 0) {
        const Curve& below = drawn[n + i];
        EXPECT_EQ(below.row, c.row);
        EXPECT_EQ(below.column, "3");
        EXPECT_EQ(below.colour, c.colour);
        EXPECT_EQ(below.title, "");
      }
    }

    const std::size_t at = gp.find("set multiplot title \"");
    ASSERT_NE(at, std::string::npos) << gp;
    const std::string title = gp.substr(at + 21, gp.find('"', at + 21) - at - 21);
    EXPECT_EQ(title,
              "EWMA charts with exact limits, in-control ARL " + r.target +
                  ":\\ndelay of a detection after a change at step " + r.tau +
                  (r.best.empty() ? "" : "\\nthe best for a shift of " + r.best + " marked"));
    for (std::size_t from = 0, to; from < title.size(); from = to + 2) {
      to = std::min(title.find("\\n", from), title.size());
      EXPECT_LE(to - from, 60u) << "a title line too long to fit: " << title;
    }
  }
}

}  // namespace
}  // namespace ewma
