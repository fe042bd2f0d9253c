#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testsupport/process.h"

namespace ewma {
namespace {

const std::string SCRIPT = EWMA_INSTALL_DEPS;

// A machine as the script sees it: stand-ins for dpkg-query (every package
// installed but those in `missing`), id (the user id) and apt-get (which
// records its arguments), or, for a system without dpkg, just the programs
// that packages bring.
class InstallDeps : public ::testing::Test {
 protected:
  // An empty body gives a program that does nothing and succeeds, enough where only its presence
  // counts.
  void fake(const std::string& name, const std::string& body) {
    const std::string path = bin_ + "/" + name;
    writefile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
  }

  void debian(const std::string& missing, int uid) {
    fake("dpkg-query", "case ' " + missing +
                           " ' in *\" $3 \"*) exit 1;; esac\n"
                           "printf 'install ok installed'\n");
    fake("id", "echo " + std::to_string(uid) + "\n");
    // Appends, so that several calls in one test leave a line each.
    fake("apt-get", "echo \"$*\" >>" + shquote(dir_.path() + "/apt") + "\n");
  }

  // `system` is the PATH after the stand-ins: the real one for Debian, none
  // for a system without dpkg.
  Outcome run(const std::string& purpose, const std::string& system) {
    return shell("PATH=" + shquote(bin_ + system) + " /bin/bash " + shquote(SCRIPT) + " " +
                 purpose);
  }

  std::string aptcalls() {
    // Without any call there is no record file; cat's complaint is dropped and the result is
    // empty.
    return shell("cat " + shquote(dir_.path() + "/apt") + " 2>/dev/null").out;
  }

  TempDir dir_;
  // Must stay declared after dir_, whose path it copies at construction.
  std::string bin_ = dir_.path();
};

// Starts with a colon because it is appended directly to bin_.
constexpr const char* REAL = ":/usr/bin:/bin";

TEST_F(InstallDeps, NothingMissingInstallsNothing) {
  debian("", 0);
  const Outcome o = run("ci", REAL);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(aptcalls(), "");
}

TEST_F(InstallDeps, RootInstallsExactlyTheMissingPackagesNamingThemFirst) {
  // Listed here in the opposite order to the one expected below: the script's own order decides,
  // not this list's.
  debian("gnuplot-nox libgtest-dev", 0);
  const Outcome o = run("test", REAL);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "install-deps: installing libgtest-dev gnuplot-nox\n");
  const std::string apt = aptcalls();
  EXPECT_NE(apt.find("update\n"), std::string::npos) << apt;
  EXPECT_NE(apt.find("install -y --no-install-recommends libgtest-dev gnuplot-nox\n"),
            std::string::npos)
      << apt;
}

TEST_F(InstallDeps, PurposeDecidesWhatCounts) {
  debian("clang", 0);
  EXPECT_EQ(run("test", REAL).status, 0);
  EXPECT_EQ(aptcalls(), "");
  EXPECT_EQ(run("ci", REAL).out, "install-deps: installing clang\n");
}

TEST_F(InstallDeps, NotRootNamesThePackagesInOneLineAndFails) {
  debian("gnuplot-nox man-db", 1000);
  const Outcome o = run("test", REAL);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "install-deps: missing Debian packages; as root run: apt-get install gnuplot-nox "
            "man-db\n");
  EXPECT_EQ(aptcalls(), "");
}

TEST_F(InstallDeps, WithoutDpkgTheMissingProgramsAreNamed) {
  // gnuplot is the one program left out, so it alone is reported, under its package name; adding
  // it below turns the same run into a success.
  for (const char* program : {"cmake", "c++", "make", "man", "groff"}) fake(program, "");
  const Outcome o = run("test", "");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "install-deps: not a Debian system; install these (Debian names) by hand: "
            "gnuplot-nox\n");
  fake("gnuplot", "");
  EXPECT_EQ(run("test", "").status, 0);
}

TEST_F(InstallDeps, NoPurposeMeansTest) {
  debian("gnuplot-nox", 1000);
  const Outcome o = run("", REAL);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "install-deps: missing Debian packages; as root run: apt-get install gnuplot-nox\n");
}

// Anything but one known purpose, or none, installs nothing.
TEST_F(InstallDeps, AnythingButOnePurposeIsAUsageError) {
  // As root with clang missing, a purpose wrongly taken for ci would call apt-get, which gives the
  // last check its force.
  debian("clang", 0);
  for (const char* purpose : {"everything", "''", "' '", "test ci", "ci extra", "'' test"}) {
    SCOPED_TRACE(purpose);
    const Outcome o = run(purpose, REAL);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "usage: tools/install-deps [build|test|cross|ci]\n");
  }
  EXPECT_EQ(aptcalls(), "");
}

}  // namespace
}  // namespace ewma
