#include "io/resultfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "io/console_testing.h"
#include "io/dialogue.h"

namespace ewma {
namespace {

namespace fs = std::filesystem;

std::string padded(std::string name) {
  name.resize(NAMELEN, ' ');
  return name;
}

// A 78-character line like a cell's.
std::string cell(char c) { return " " + std::string(77, c); }

int errors(const std::string& err) {
  int n = 0;
  for (auto i = err.find("ewma-arl: error: "); i != std::string::npos;
       i = err.find("ewma-arl: error: ", i + 1))
    ++n;
  return n;
}

// Each test works in a fresh directory of its own, which is also the working
// directory, so that relative names and "no file was made" can be checked.
class ResultFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ewmaXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr) << std::strerror(errno);
    dir_ = tmpl;
    home_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  static std::string contents(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
  Diagnostics diag_{err_};
  Console con_{in_, out_, diag_};

 private:
  std::string dir_;
  fs::path home_;
};

TEST_F(ResultFile, InitCutsAnExistingFileToTheBlankLine) {
  put("old.txt", std::string(5000, 'z') + "\r\n");
  initresult(con_, padded("old.txt"));
  EXPECT_EQ(contents("old.txt"), " \r\n");
  EXPECT_EQ(diag_.status(), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ResultFile, NewFileGetsTheUsualModeLessTheUmask) {
  const mode_t old = ::umask(027);
  initresult(con_, padded("new.txt"));
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat("new.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(contents("new.txt"), " \r\n");
}

TEST_F(ResultFile, AppendAddsTheLineAndCrLfAtTheEnd) {
  initresult(con_, padded("r.txt"));
  appendresult(con_, padded("r.txt"), cell('a'));
  appendresult(con_, padded("r.txt"), cell('b'));
  EXPECT_EQ(contents("r.txt"), " \r\n" + cell('a') + "\r\n" + cell('b') + "\r\n");
  initresult(con_, padded("r.txt"));
  EXPECT_EQ(contents("r.txt"), " \r\n");
  EXPECT_EQ(diag_.status(), 0);
}

TEST_F(ResultFile, AppendAfterDeletionStartsTheFileAnew) {
  initresult(con_, padded("r.txt"));
  appendresult(con_, padded("r.txt"), cell('a'));
  fs::remove("r.txt");
  appendresult(con_, padded("r.txt"), cell('b'));
  EXPECT_EQ(contents("r.txt"), cell('b') + "\r\n");
}

TEST_F(ResultFile, NameKeepsLeadingBlanksAndDropsTrailingOnes) {
  fs::create_directory("sub");
  for (const std::string name : {"  out.txt", "a\\b", "sub/x.txt", "sub/./y.txt"}) {
    SCOPED_TRACE(name);
    initresult(con_, padded(name));
    EXPECT_EQ(contents(name), " \r\n");
  }
  EXPECT_TRUE(fs::exists("  out.txt"));
  EXPECT_FALSE(fs::exists("out.txt"));
  EXPECT_EQ(diag_.status(), 0);
}

TEST_F(ResultFile, FullWidthNameIsUsedWhole) {
  const std::string name(NAMELEN, 'n');
  initresult(con_, name);
  EXPECT_EQ(contents(name), " \r\n");
}

TEST_F(ResultFile, BlankNameIsAskedForAtEveryConnection) {
  in_.str("\n   \nfirst.txt  \nsecond.txt\n");
  const std::string blank(NAMELEN, ' ');
  initresult(con_, blank);
  appendresult(con_, blank, cell('a'));
  const std::string ask = "Please enter file name\n UNIT 20:";
  EXPECT_EQ(out_.str(), ask + ask + ask + ask);  // two empty answers asked again
  EXPECT_EQ(contents("first.txt"), " \r\n");
  EXPECT_EQ(contents("second.txt"), cell('a') + "\r\n");
  EXPECT_EQ(diag_.status(), 0);
}

TEST_F(ResultFile, TypedNameIsCheckedAndCutAt255) {
  in_.str("a /b\nx//y\n" + std::string(300, 'n') + "\n");
  initresult(con_, std::string(NAMELEN, ' '));
  EXPECT_EQ(entries(), std::vector<std::string>{std::string(255, 'n')});
  EXPECT_EQ(diag_.status(), 0);
}

TEST_F(ResultFile, EndOfInputAtTheBlankNamePromptIsFatal) {
  in_.str("\n  \n");
  EXPECT_EQ(stopstatus([&] { initresult(con_, std::string(NAMELEN, ' ')); }), FATAL_STATUS);
  EXPECT_NE(err_.str().find("end of file met in a read at the prompt \"UNIT 20:\""),
            std::string::npos)
      << err_.str();
  EXPECT_TRUE(entries().empty());
}

TEST_F(ResultFile, InvalidNameIsReportedOnceAndNothingIsWritten) {
  const std::string rows[] = {
      "a /b",
      "a \\b",
      "a//b",
      "a\\/b",
      std::string(NAMELEN - 1, 'x') + "/",
      std::string(NAMELEN - 1, 'x') + "\\",
      std::string("a\0b", 3),
  };
  for (const std::string& name : rows) {
    SCOPED_TRACE(name);
    std::istringstream in;
    std::ostringstream out, err;
    Diagnostics diag(err);
    Console con(in, out, diag);
    initresult(con, padded(name));
    for (int cellno = 0; cellno < 3; ++cellno) appendresult(con, padded(name), cell('a'));
    EXPECT_EQ(errors(err.str()), 1) << err.str();
    EXPECT_NE(err.str().find("invalid result file name"), std::string::npos);
    EXPECT_EQ(diag.status(), 8);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(entries().empty());
  }
}

// Failures of the system: the report names the call and the system's reason,
// and the run stops at once.
TEST_F(ResultFile, SystemFailureIsFatalAndNamesTheCall) {
  fs::create_directory("sub");
  struct Row {
    const char* name;
    bool append;
    std::string report;
  };
  const Row rows[] = {
      {"nodir/r.txt", false, std::string("open: ") + std::strerror(ENOENT)},
      {"nodir/r.txt", true, std::string("open: ") + std::strerror(ENOENT)},
      {"sub", false, std::string("open: ") + std::strerror(EISDIR)},
      {"sub", true, std::string("open: ") + std::strerror(EISDIR)},
      {"/dev/full", false, std::string("write: ") + std::strerror(ENOSPC)},
      {"/dev/full", true, std::string("write: ") + std::strerror(ENOSPC)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.append ? " append" : " init"));
    std::istringstream in;
    std::ostringstream out, err;
    Diagnostics diag(err);
    Console con(in, out, diag);
    const int status = stopstatus([&] {
      if (row.append) {
        appendresult(con, padded(row.name), cell('a'));
      } else {
        initresult(con, padded(row.name));
      }
    });
    EXPECT_EQ(status, FATAL_STATUS);
    EXPECT_EQ(err.str(), "ewma-arl: error: result file \"" + std::string(row.name) +
                             "\": " + row.report + "\newma-arl: execution ends\n");
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
}

// A device is written to but not cut.
TEST_F(ResultFile, DeviceIsNotCut) {
  initresult(con_, padded("/dev/null"));
  appendresult(con_, padded("/dev/null"), cell('a'));
  EXPECT_EQ(diag_.status(), 0);
}

// The file size limit makes the kernel take part of the line and then refuse
// the rest: what reached the file must be taken back.
TEST_F(ResultFile, FailedAppendLeavesNoPartialLine) {
  initresult(con_, padded("r.txt"));
  appendresult(con_, padded("r.txt"), cell('a'));
  const std::string before = contents("r.txt");

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit lim = old;
  lim.rlim_cur = before.size() + 40;
  const auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  const int status = stopstatus([&] { appendresult(con_, padded("r.txt"), cell('b')); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldsig);

  EXPECT_EQ(status, FATAL_STATUS);
  EXPECT_EQ(contents("r.txt"), before);
  EXPECT_NE(err_.str().find(std::string("write: ") + std::strerror(EFBIG)), std::string::npos)
      << err_.str();
}

}  // namespace
}  // namespace ewma
