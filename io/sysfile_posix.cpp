#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/sysfile.h"

namespace ewma::sysfile {

bool devicename(const char*) { return false; }

namespace {

// Opened without waiting for a FIFO's other end, then made to block again,
// so that reads and writes are those of a file opened the usual way.
int opennow(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fd;
  const int now = ::fcntl(fd, F_GETFL);
  if (now == -1 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) == -1) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

Kind kindof(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return Kind::regular;
  if (S_ISDIR(st.st_mode)) return Kind::directory;
  if (S_ISFIFO(st.st_mode)) return Kind::fifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Kind::device;
  if (S_ISSOCK(st.st_mode)) return Kind::socket;
  return Kind::other;
}

}  // namespace

int open(const char* name, bool append) {
  return opennow(name, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0666);
}

int openread(const char* name) { return opennow(name, O_RDONLY, 0); }

std::int64_t read(int fd, char* data, std::size_t n) {
  ssize_t done;
  do {
    done = ::read(fd, data, n);
  } while (done < 0 && errno == EINTR);
  return done;
}

Kind kind(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? kindof(st) : Kind::missing;
}

Kind kind(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 ? kindof(st) : Kind::missing;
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
