#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/sysfile.h"

namespace ewma::sysfile {

bool devicename(const char*) { return false; }

int open(const char* name, bool append) {
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::int64_t write(int fd, const char* data, std::size_t n) {
  ssize_t done;
  do {
    done = ::write(fd, data, n);
  } while (done < 0 && errno == EINTR);
  return done;
}

std::int64_t size(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::int64_t offset(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

int truncate(int fd, std::int64_t size) {
  int rc;
  do {
    rc = ::ftruncate(fd, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// A second close after EINTR could hit a descriptor opened since, and the
// file is closed either way.
int close(int fd) { return ::close(fd) != 0 && errno != EINTR ? -1 : 0; }

}  // namespace ewma::sysfile
