// The system's reasons as the file calls give them, on every platform.
#include "io/sysfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/resultfile_testing.h"

namespace ewma {
namespace {

TEST_F(ResultFile, OpenGivesTheSystemsOwnReason) {
  put("file", "x");
  struct Row {
    std::string name;
    int err;
  };
  const Row rows[] = {
      {std::string(300, 'n'), ENAMETOOLONG},  // longer than any system takes a name
      {"nodir/r.txt", ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.substr(0, 20));
    errno = 0;
    EXPECT_EQ(sysfile::open(row.name.c_str(), false), -1);
    EXPECT_EQ(errno, row.err) << std::strerror(errno);
  }
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(ResultFile, OrdinaryNamesAreNoDevices) {
  for (const char* name : {"r.txt", " con", "console", "sub/r.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sysfile::devicename(name));
  }
}

}  // namespace
}  // namespace ewma
