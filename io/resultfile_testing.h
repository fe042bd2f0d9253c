#ifndef EWMA_IO_RESULTFILE_TESTING_H_
#define EWMA_IO_RESULTFILE_TESTING_H_

// The fixture and helpers of the result-file tests: those of every platform
// (resultfile_test.cpp), those of POSIX systems (sysfile_posix_test.cpp) and
// the one run under a file size limit (filelimit_test.cpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "io/console.h"
#include "io/console_testing.h"
#include "io/dialogue.h"
#include "io/resultfile.h"
#include "testsupport/testfiles.h"

namespace ewma {

inline std::string padded(std::string name) {
  name.resize(NAMELEN, ' ');
  return name;
}

// A 78-character line like a cell's.
inline std::string cell(char c) { return " " + std::string(77, c); }

inline int errors(const std::string& err) {
  int n = 0;
  for (auto i = err.find("ewma-arl: error: "); i != std::string::npos;
       i = err.find("ewma-arl: error: ", i + 1))
    ++n;
  return n;
}

// What a fatal failure of initresult, or of appendresult, on `name` writes to
// the diagnostic stream; the run must stop with FATAL_STATUS.
inline std::string failure(const std::string& name, bool append) {
  std::istringstream in;
  std::ostringstream out, err;
  Diagnostics diag(err);
  Console con(in, out, diag);
  const int status = stopstatus([&] {
    if (append) {
      appendresult(con, padded(name), cell('a'));
    } else {
      initresult(con, padded(name));
    }
  });
  EXPECT_EQ(status, FATAL_STATUS);
  return err.str();
}

// Each test works in a fresh directory of its own, which is also the working
// directory, so that relative names and "no file was made" can be checked.
class ResultFile : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(home_); }

  static std::string contents(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
  Diagnostics diag_{err_};
  Console con_{in_, out_, diag_};

 private:
  TempDir dir_;
  std::filesystem::path home_;
};

}  // namespace ewma

#endif  // EWMA_IO_RESULTFILE_TESTING_H_
