#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "testsupport/process.h"

namespace ewma {
namespace {

const std::string TOOL = EWMA_PLOT_DESIGN;

// ewma-arl-design as a program that plot-design can start by its path
// alone: the built one, or, where the tests' programs run under an emulator,
// a script that starts it there.
const std::string& designprogram() {
  static const TempDir dir;
  static const std::string path = [] {
    const std::string built = EWMA_ARL_DESIGN_PROGRAM;
    const std::string line = shprogram(built);
    if (line == shquote(built)) return built;
    const std::string script = dir.path() + "/ewma-arl-design";
    writefile(script, "#!/bin/sh\nexec " + line + " \"$@\"\n");
    chmod(script.c_str(), 0755);
    return script;
  }();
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

TEST_F(PlotDesign, DrawsAPictureOfTheSetSize) {
  const std::string out = dir_.path() + "/design.png";
  const Outcome o = plot("500 1 " + shquote(out) + " --lambda 0.1,0.3,1");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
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
      {"500 inf " + shquote(out), designprogram(), 2, "ewma-arl-design: --shift inf,"},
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

}  // namespace
}  // namespace ewma
