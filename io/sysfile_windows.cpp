#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "io/sysfile.h"

// The C runtime's descriptors: they share the file with every other reader
// and writer, and report failures in errno with the runtime's reason.
namespace ewma::sysfile {

int open(const char* name, bool append) {
  return ::_open(name, _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : 0),
                 _S_IREAD | _S_IWRITE);
}

// The runtime can report a write as failed after part of the data reached the
// file (a disk that fills up mid-way): that part counts as written, so that
// the caller cuts it back as after any short write. Appending, the file grows
// by exactly what this write put there.
std::int64_t write(int fd, const char* data, std::size_t n) {
  const std::int64_t before = ::_filelengthi64(fd);
  const int done = ::_write(fd, data, static_cast<unsigned>(n < INT_MAX ? n : INT_MAX));
  if (done >= 0 || before < 0) return done;
  const int err = errno;
  const std::int64_t after = ::_filelengthi64(fd);
  errno = err;
  return after > before ? after - before : -1;
}

std::int64_t size(int fd) { return ::_filelengthi64(fd); }

std::int64_t offset(int fd) { return ::_telli64(fd); }

int truncate(int fd, std::int64_t size) {
  const errno_t err = ::_chsize_s(fd, size);
  if (err == 0) return 0;
  errno = err;
  return -1;
}

int close(int fd) { return ::_close(fd); }

}  // namespace ewma::sysfile
