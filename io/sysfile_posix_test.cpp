// What the result file does with what only POSIX systems have: the umask,
// devices and FIFOs, the file size limit and the permissions of a
// directory.
#include <fcntl.h>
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

// A write the system refuses, here past a file size limit below the blank
// line, names the call and the reason.
TEST_F(ResultFile, RefusedWriteIsFatalAndNamesTheCall) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "init");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit lim = old;
    lim.rlim_cur = 0;
    const auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    const std::string report = failure("r.txt", append);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldsig);
    EXPECT_EQ(report, std::string("ewma-arl: error: result file \"r.txt\": write: ") +
                          std::strerror(EFBIG) + "\newma-arl: execution ends\n");
  }
}

// Anything but a regular file is refused before a line is written, and a
// FIFO is not waited for, with a reader or without.
TEST_F(ResultFile, NotARegularFileIsRefusedUnwritten) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const struct {
    const char* name;
    bool reader;  // a reader holds the FIFO open
    const char* what;
  } rows[] = {{"/dev/full", false, "a device"},
              {"/dev/null", false, "a device"},
              {"fifo", false, "a FIFO"},
              {"fifo", true, "a FIFO"}};
  for (const auto& row : rows) {
    const int reader = row.reader ? ::open("fifo", O_RDONLY | O_NONBLOCK) : -1;
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (row.reader ? " read" : "") +
                   (append ? " append" : " init"));
      EXPECT_EQ(failure(row.name, append), "ewma-arl: error: result file \"" +
                                               std::string(row.name) + "\": open: the name is " +
                                               row.what +
                                               ", not a regular file\n"
                                               "ewma-arl: execution ends\n");
    }
    if (reader >= 0) {
      char byte;
      EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing was written
      ::close(reader);
    }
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
