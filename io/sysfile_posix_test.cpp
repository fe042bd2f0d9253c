// What the result file does with what only POSIX systems have: the umask, the
// full device, a device that cannot be cut, the file size limit and the
// permissions of a directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "io/console_testing.h"
#include "io/resultfile.h"
#include "io/resultfile_testing.h"

namespace ewma {
namespace {

TEST_F(ResultFile, FullDeviceIsFatalAndNamesTheCall) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "init");
    EXPECT_EQ(failure("/dev/full", append),
              std::string("ewma-arl: error: result file \"/dev/full\": write: ") +
                  std::strerror(ENOSPC) + "\newma-arl: execution ends\n");
  }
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

// The directory's mode does not stop root, as CI runs the tests: the call is
// made under the effective user nobody then.
TEST_F(ResultFile, LockedDirectoryGivesPermissionDenied) {
  ASSERT_EQ(::mkdir("locked", 0), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const std::string report = failure("locked/r.txt", false);
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  ::chmod("locked", 0700);
  EXPECT_EQ(report, std::string("ewma-arl: error: result file \"locked/r.txt\": open: ") +
                        std::strerror(EACCES) + "\newma-arl: execution ends\n");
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
