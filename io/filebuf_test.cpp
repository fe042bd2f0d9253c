#include "io/filebuf.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <string>

#include "io/sysfile.h"
#include "testsupport/testfiles.h"

namespace ewma {
namespace {

// Lines of every length up to past the buffer's, so that lines and the
// file's end fall across its refills.
TEST(FileBuf, ReadsTheFileWholeAcrossItsRefills) {
  TempDir dir;
  const std::string path = dir.path() + "/lines";
  std::string content;
  for (std::size_t n = 0; content.size() < 300000; n = n * 2 + 1)
    content += std::string(n, 'x') + '\n';
  content += "no end of line";
  for (const std::string& bytes : {content, std::string()}) {
    writefile(path, bytes);
    const int fd = sysfile::openread(path.c_str());
    ASSERT_GE(fd, 0);
    FileBuf buf(fd);
    std::istream in(&buf);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), bytes);
    EXPECT_EQ(buf.failure(), 0);
  }
}

// A directory opened for reading, where the system opens one, fails at the
// first read: the stream ends there with the reason.
TEST(FileBuf, AFailedReadEndsTheStreamWithItsReason) {
  TempDir dir;
  const int fd = sysfile::openread(dir.path().c_str());
  if (fd < 0) GTEST_SKIP() << "this system opens no directory to read";
  FileBuf buf(fd);
  std::istream in(&buf);
  std::string line;
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_NE(buf.failure(), 0);
  in.clear();
  EXPECT_FALSE(std::getline(in, line));
}

}  // namespace
}  // namespace ewma
