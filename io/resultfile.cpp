#include "io/resultfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "io/dialogue.h"

namespace ewma {
namespace {

constexpr std::size_t TYPEDLEN = 255;  // a name typed at the blank-name prompt

bool isslash(char c) { return c == '/' || c == '\\'; }

std::string trimmed(std::string_view s) {
  return std::string(s.substr(0, s.find_last_not_of(' ') + 1));
}

// The name check shared by resname and a typed name. A NUL would make the
// system see a shorter name than the one given, so it is refused too.
bool validname(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!isslash(name[i])) continue;
    if (i > 0 && name[i - 1] == ' ') return false;
    if (i + 1 < name.size() && name[i + 1] == '/') return false;
  }
  return true;
}

std::string askforname(Console& con) {
  std::string line;
  for (;;) {
    con.write("Please enter file name\n UNIT 20:");
    con.readline(line, "UNIT 20:");
    if (line.size() > TYPEDLEN) line.resize(TYPEDLEN);
    line = trimmed(line);
    if (!line.empty() && validname(line)) return line;
  }
}

// The name of this connection, or none when the connection is not made.
std::optional<std::string> connectname(Console& con, const std::string& resname) {
  std::string name = trimmed(resname);
  if (name.empty()) return askforname(con);
  const bool lastslash = name.size() >= NAMELEN && isslash(name[NAMELEN - 1]);
  if (!lastslash && validname(name)) return name;
  if (con.firstbadname()) {
    con.diag().error("invalid result file name \"" + shown(name) +
                     "\": the file is not connected and nothing is written to it");
  }
  return std::nullopt;
}

[[noreturn]] void fail(Console& con, const std::string& name, std::string_view call, int err,
                       std::string_view more = {}) {
  con.diag().fatal("result file \"" + shown(name) + "\": " + std::string(call) + ": " +
                   std::strerror(err) + std::string(more));
}

int openresult(Console& con, const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(con, name, "open", errno);
  return fd;
}

// Writes all of `data`, going on after a short write. Returns the bytes
// written; fewer than data.size() means failure, with errno set.
std::size_t writeall(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (n == 0) {  // no progress and no reason given: do not spin on it
      errno = EIO;
      return done;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

[[noreturn]] void failwrite(Console& con, int fd, const std::string& name, int err,
                            std::string_view more = {}) {
  ::close(fd);
  fail(con, name, "write", err, more);
}

int truncateresult(int fd, off_t size) {
  int rc;
  do {
    rc = ::ftruncate(fd, size);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// close is not retried: the descriptor is gone even after EINTR, and a
// second close could hit a descriptor opened since.
void closeresult(Console& con, int fd, const std::string& name) {
  if (::close(fd) != 0 && errno != EINTR) fail(con, name, "close", errno);
}

}  // namespace

void initresult(Console& con, const std::string& resname) {
  const std::optional<std::string> name = connectname(con, resname);
  if (!name) return;
  const int fd = openresult(con, *name, 0);
  constexpr std::string_view BLANKLINE = " \r\n";
  if (writeall(fd, BLANKLINE) < BLANKLINE.size()) failwrite(con, fd, *name, errno);
  // Only a file longer than what was written is cut, so that a device or a
  // pipe given as the name is written to and left alone.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail(con, *name, "fstat", err);
  }
  if (st.st_size > static_cast<off_t>(BLANKLINE.size()) &&
      truncateresult(fd, static_cast<off_t>(BLANKLINE.size())) != 0) {
    const int err = errno;
    ::close(fd);
    fail(con, *name, "ftruncate", err);
  }
  closeresult(con, fd, *name);
}

void appendresult(Console& con, const std::string& resname, std::string_view line) {
  const std::optional<std::string> name = connectname(con, resname);
  if (!name) return;
  const int fd = openresult(con, *name, O_APPEND);
  std::string data(line);
  data += "\r\n";
  const std::size_t done = writeall(fd, data);
  if (done < data.size()) {
    const int err = errno;
    if (done == 0) failwrite(con, fd, *name, err);
    // Cut the part of the line that did reach the file. With O_APPEND the
    // offset is the end of this write.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0 || truncateresult(fd, end - static_cast<off_t>(done)) != 0) {
      failwrite(con, fd, *name, err,
                std::string("; the partial line could not be removed: ") + std::strerror(errno));
    }
    failwrite(con, fd, *name, err);
  }
  closeresult(con, fd, *name);
}

}  // namespace ewma
