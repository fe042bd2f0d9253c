// plot-chart on tables that ewma-chart makes in-process: what goes to
// gnuplot, caught by a stand-in for it, against the table's own columns; a
// real picture of its size; the refusals; and a failed drawing that leaves
// the picture as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "chart/program.h"
#include "testsupport/process.h"
#include "tools/plot_testing.h"

namespace ewma {
namespace {

const std::string TOOL = EWMA_PLOT_CHART;

// Any status but UNUSABLE will do, and a failure is reported with the program's own messages. The
// check does not stop the test, so the caller still gets whatever was written.
std::string charted(const std::vector<std::string>& args, const std::string& data) {
  std::istringstream in(data);
  std::ostringstream out, err;
  EXPECT_NE(chart::chartmain(args, in, out, err), chart::UNUSABLE) << err.str();
  return out.str();
}

// Rows of fields split at `sep`, quotes and all.
std::vector<std::vector<std::string>> rows(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, sep);) row.push_back(f);
    // getline gives no field after a final separator, so "1,2," would end at "2". The empty field
    // is added by hand, or a row with a blank last cell would be shorter than the header it is
    // read against.
    if (!line.empty() && line.back() == sep) row.emplace_back();
    all.push_back(row);
  }
  return all;
}

std::uint32_t bigendian(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // The cast matters where char is signed: a byte from 0x80 up would otherwise widen to a negative
  // number and set all the higher bits. Bytes 00 00 03 20 give 3 * 256 + 32 = 800. The caller
  // makes sure that four bytes are there.
  for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

class PlotChart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shell("command -v gnuplot").status, 0)
        << "gnuplot is missing: install the Debian package gnuplot-nox";
    fake_ = dir_.path() + "/bin";
    ASSERT_EQ(shell("mkdir " + shquote(fake_) + " " + shquote(caught())).status, 0);
    // Its picture is only the end of a PNG file, which is what the script
    // looks for.
    makeprogram(fake_ + "/gnuplot",
                "cp ./*.gp ./*.dat \"$CAUGHT\"/ && printf '\\0\\0\\0\\0IEND\\256B`\\202' "
                ">plot.png\n");
  }
  std::string caught() const { return dir_.path() + "/caught"; }
  // Each call writes the same file, so a second table replaces the first. The path comes back
  // unquoted and needs shquote before it goes into a command.
  std::string table(const std::string& csv) {
    const std::string path = dir_.path() + "/chart.csv";
    writefile(path, csv);
    return path;
  }
  Outcome plotcaught(const std::string& csv, const std::string& title = "") {
    // Files caught from an earlier run would otherwise pass for this one's, for instance the
    // lower.dat of a two-sided chart when an upper chart follows it.
    shell("rm -f " + shquote(caught()) + "/*");
    // Appended piece by piece: GCC 12 sees a false overlap in the
    // concatenation's temporaries when built for the host's instruction set.
    std::string command = "PATH=" + shquote(fake_) + ":\"$PATH\" CAUGHT=" + shquote(caught());
    command += ' ' + shquote(TOOL);
    command += ' ' + shquote(table(csv));
    command += ' ' + shquote(dir_.path() + "/x.png");
    if (!title.empty()) command += ' ' + shquote(title);
    return shell(command);
  }
  std::string caughtfile(const std::string& name) const {
    // A file that was not caught reads as an empty one, so a series without points matches whether
    // the script leaves its file out or writes it empty.
    return access((caught() + "/" + name).c_str(), F_OK) == 0 ? readfile(caught() + "/" + name)
                                                              : "";
  }

  TempDir dir_;
  std::string fake_;
};

TEST_F(PlotChart, DrawsWhatTheTableHolds) {
  // A two-sided chart with Phase I, and an upper chart of subgroups by a
  // key with a comma in it, which has no lower limit.
  std::string data = "key,x\n";
  // The key changes every two rows. The values run from 10 to 13 in steps of 0.5, and the last
  // nine rows lie 1 higher: row 31 is 10 + 3 * 0.5 + 1 = 12.5.
  for (int i = 0; i < 40; ++i)
    data += (i % 4 < 2 ? "\"a,1\"," : "b,") + std::to_string(10 + (i % 7) * 0.5 + (i > 30)) + "\n";
  const struct {
    std::vector<std::string> args;
    bool lower;
    std::string first, last;  // of Phase I
  } cases[] = {
      {{"--lambda", "0.2", "--L", "2.5", "--phase1", "10", "--column", "x", "--csv", "-"},
       true,
       "1",
       "10"},
      {{"--lambda", "0.2", "--L", "2", "--sided", "upper", "--mean", "10", "--sd", "1", "--group",
        "key", "--csv", "-"},
       false,
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[5]);
    const std::string csv = charted(c.args, data);
    const Outcome o = plotcaught(csv, "lambda 0.2");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // The table's rows, the quoted key put back together.
    std::vector<std::vector<std::string>> t = rows(csv, ',');
    const std::vector<std::string> header = t.front();
    t.erase(t.begin());
    std::vector<std::string> values, stats, uppers, lowers, signals;
    // Splitting at each comma also cuts the key "a,1" in two, which leaves one field more than the
    // header has. Dropping the field at index 1 brings the columns after the key back under their
    // names and leaves index 0 alone. The row is taken by value because it is changed.
    for (std::vector<std::string> r : t) {
      while (r.size() > header.size()) r.erase(r.begin() + 1);
      const auto at = [&](const std::string& name) {
        for (std::size_t k = 0; k < header.size(); ++k)
          if (header[k] == name) return r[k];
        // A column the header lacks gives "?" rather than an empty text, so it shows up in the
        // expected lines instead of passing for a blank cell.
        return std::string("?");
      };
      const std::string p = at("point");
      values.push_back(p + " " + at("value"));
      if (!at("statistic").empty()) stats.push_back(p + " " + at("statistic"));
      const double x = std::stod(p);
      std::ostringstream before, after;
      // A limit is a step as wide as its point: point 3 gives one line at 2.5 and one at 3.5,
      // where point 4 begins. The stream writes 2.5 as it stands, while std::to_string would give
      // 2.500000.
      before << x - 0.5;
      after << x + 0.5;
      if (!at("upper").empty()) {
        uppers.push_back(before.str() + " " + at("upper"));
        uppers.push_back(after.str() + " " + at("upper"));
      }
      if (!at("lower").empty()) {
        lowers.push_back(before.str() + " " + at("lower"));
        lowers.push_back(after.str() + " " + at("lower"));
      }
      if (at("signal") == "1") signals.push_back(p + " " + at("statistic"));
    }
    const auto lines = [](const std::vector<std::string>& v) {
      std::string s;
      for (const std::string& l : v) s += l + "\n";
      return s;
    };
    // The files are compared as text, so the script must pass on the table's digits unchanged and
    // keep the order of its rows.
    EXPECT_EQ(caughtfile("values.dat"), lines(values));
    EXPECT_EQ(caughtfile("statistic.dat"), lines(stats));
    EXPECT_EQ(caughtfile("upper.dat"), lines(uppers));
    EXPECT_EQ(caughtfile("lower.dat"), lines(lowers));
    EXPECT_EQ(caughtfile("signals.dat"), lines(signals));
    // Without a signal in the table, the comparison of signals.dat would hold for a script that
    // never marks one.
    EXPECT_FALSE(signals.empty());
    EXPECT_EQ(lowers.empty(), !c.lower);
    const std::string gp = caughtfile("plot.gp");
    EXPECT_NE(gp.find("set title \"EWMA chart: lambda 0.2\""), std::string::npos) << gp;
    if (c.first.empty()) {
      EXPECT_EQ(gp.find("rectangle"), std::string::npos) << gp;
    } else {
      // The half steps stay in the script as sums for gnuplot to work out, so points 1 to 10 are
      // looked for as "1 - 0.5" and "10 + 0.5", not as 0.5 and 10.5.
      EXPECT_NE(gp.find("set object 1 rectangle from " + c.first + " - 0.5, graph 0 to " + c.last +
                        " + 0.5, graph 1"),
                std::string::npos)
          << gp;
    }
  }
}

TEST_F(PlotChart, DrawsAPictureOfTheSetSize) {
  const std::string csv = charted(
      {"--lambda", "0.1", "--L", "2.7", "--mean", "0", "--sd", "1", "--csv", "-"}, "1\n-1\n3\n");
  // The picture gets a directory of its own because the table lies in dir_ itself. The listing at
  // the end, with -A for hidden names, then shows any work file left beside it.
  const std::string out = dir_.path() + "/pic/chart.png";
  ASSERT_EQ(shell("mkdir " + shquote(dir_.path() + "/pic")).status, 0);
  const Outcome o = shell(shquote(TOOL) + " " + shquote(table(csv)) + " " + shquote(out));
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string png = readfile(out);
  ASSERT_GT(png.size(), 45u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // A PNG file holds its width at byte 16 and its height at byte 20, the most significant byte
  // first. The size check above has to come before these reads.
  EXPECT_EQ(bigendian(png, 16), 800u);
  EXPECT_EQ(bigendian(png, 20), 600u);
  EXPECT_EQ(shell("ls -A " + shquote(dir_.path() + "/pic")).out, "chart.png\n");
}

TEST_F(PlotChart, RefusalsLeaveNoPicture) {
  // The header alone is a valid table without rows, so it gets past the check of the columns and
  // reaches the refusal for having no point.
  const std::string csv = table("point,phase,step,value,statistic,lower,upper,signal\n");
  const std::string other = dir_.path() + "/other.csv";
  writefile(other, "a,b\n1,2\n");
  const std::string out = dir_.path() + "/none.png";
  const struct {
    std::string args;
    const char* err;
  } cases[] = {
      {shquote(csv), "plot-chart: usage: plot-chart CHART.csv OUT.png [TITLE]\n"},
      {shquote(csv) + " " + shquote(csv), "is the table itself; give the picture another name\n"},
      {shquote(dir_.path()) + " " + shquote(out),
       "is a directory, not a table of ewma-chart --csv\n"},
      {shquote(other) + " " + shquote(out), "not a table of ewma-chart --csv (no columns"},
      {shquote(csv) + " " + shquote(out), "has no point to draw\n"},
      {shquote(dir_.path() + "/missing.csv") + " " + shquote(out), "no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = shell(shquote(TOOL) + " " + c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_NE(access(out.c_str(), F_OK), 0);
  }
}

// The help alone is shown, with nothing drawn; beside other arguments it is a
// file name like any other.
TEST_F(PlotChart, HelpAloneShowsTheUsage) {
  const Outcome help = shell(shquote(TOOL) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("usage: plot-chart CHART.csv OUT.png [TITLE]\n")) << help.out;
  // The cd makes --help and x.png names within the temporary directory, where no file called
  // --help exists.
  const Outcome named =
      shell("cd " + shquote(dir_.path()) + " && " + shquote(TOOL) + " --help x.png");
  EXPECT_EQ(named.status, 2);
  EXPECT_EQ(named.err, "plot-chart: --help: no such file\n");
}

TEST_F(PlotChart, AFailedDrawingLeavesThePictureAsItWas) {
  const std::string csv = table(charted(
      {"--lambda", "0.1", "--L", "2.7", "--mean", "0", "--sd", "1", "--csv", "-"}, "1\n-1\n"));
  // In the second case gnuplot ends with status 0 after four bytes, so the exit status alone
  // cannot tell the script that the picture is cut short; it has to look at the file.
  const std::vector<FailedDrawing> cases = {
      {"gnuplot fails", "", "", {{"gnuplot", "exit 1\n"}}, "plot-chart: gnuplot failed"},
      {"gnuplot writes part of the picture and ends well",
       "",
       "",
       {{"gnuplot", "printf '\\211PNG' >plot.png\n"}},
       "plot-chart: gnuplot wrote no whole picture"},
  };
  expectpicturekept(dir_.path(), "", shquote(TOOL) + " " + shquote(csv), "", cases);
}

}  // namespace
}  // namespace ewma
