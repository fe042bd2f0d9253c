#include "io/resultfile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "io/dialogue.h"
#include "io/sysfile.h"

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
    con.readline(line, "UNIT 20:", TYPEDLEN + CUTLOOK);
    line.resize(namecut(line, TYPEDLEN));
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

[[noreturn]] void notafile(Console& con, const std::string& name, sysfile::Kind kind) {
  con.diag().fatal("result file \"" + shown(name) + "\": open: the name is " + kindname(kind) +
                   ", not a regular file");
}

int openresult(Console& con, const std::string& name, bool append) {
  // Such a name would send the lines to a device, or fail for a reason that
  // does not say why, where a file was meant.
  if (sysfile::devicename(name.c_str())) {
    con.diag().fatal("result file \"" + shown(name) + "\": open: the name is a device, not a file");
  }
  const int fd = sysfile::open(name.c_str(), append);
  if (fd < 0) {
    const int err = errno;
    // A FIFO without a reader is not opened at all: say what it is. A
    // directory has the system's own reason.
    const sysfile::Kind kind = sysfile::kind(name.c_str());
    if (kind != sysfile::Kind::missing && kind != sysfile::Kind::regular &&
        kind != sysfile::Kind::directory)
      notafile(con, name, kind);
    fail(con, name, "open", err);
  }
  // A FIFO would hold the run until it is read, a device would swallow the
  // lines: the lines go to a regular file or nowhere.
  const sysfile::Kind kind = sysfile::kind(fd);
  if (kind != sysfile::Kind::regular) {
    sysfile::close(fd);
    notafile(con, name, kind);
  }
  return fd;
}

// Writes all of `data`, going on after a short write. Returns the bytes
// written; fewer than data.size() means failure, with errno set.
std::size_t writeall(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::int64_t n = sysfile::write(fd, data.data() + done, data.size() - done);
    if (n < 0) return done;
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
  sysfile::close(fd);
  fail(con, name, "write", err, more);
}

// A call on the open file failed: closed, and reported with errno's reason.
[[noreturn]] void failcall(Console& con, int fd, const std::string& name, std::string_view call) {
  const int err = errno;
  sysfile::close(fd);
  fail(con, name, call, err);
}

void closeresult(Console& con, int fd, const std::string& name) {
  if (sysfile::close(fd) != 0) fail(con, name, "close", errno);
}

}  // namespace

const char* kindname(sysfile::Kind kind) {
  switch (kind) {
    case sysfile::Kind::directory:
      return "a directory";
    case sysfile::Kind::fifo:
      return "a FIFO";
    case sysfile::Kind::device:
      return "a device";
    case sysfile::Kind::socket:
      return "a socket";
    case sysfile::Kind::missing:
    case sysfile::Kind::regular:
    case sysfile::Kind::other:
      break;
  }
  return "something other than a file";
}

void initresult(Console& con, const std::string& resname) {
  const std::optional<std::string> name = connectname(con, resname);
  if (!name) return;
  const int fd = openresult(con, *name, false);
  constexpr auto WRITTEN = static_cast<std::int64_t>(BLANKLINE.size());
  if (writeall(fd, BLANKLINE) < BLANKLINE.size()) failwrite(con, fd, *name, errno);
  // Only a file longer than what was written is cut.
  const std::int64_t size = sysfile::size(fd);
  if (size < 0) failcall(con, fd, *name, "fstat");
  if (size > WRITTEN && sysfile::truncate(fd, WRITTEN) != 0) failcall(con, fd, *name, "ftruncate");
  closeresult(con, fd, *name);
}

void appendresult(Console& con, const std::string& resname, std::string_view line) {
  const std::optional<std::string> name = connectname(con, resname);
  if (!name) return;
  // Made before the file is opened: memory that runs out here leaves no
  // connection behind.
  std::string data(line);
  data += LINEEND;
  const int fd = openresult(con, *name, true);
  const std::size_t done = writeall(fd, data);
  if (done < data.size()) {
    const int err = errno;
    if (done == 0) failwrite(con, fd, *name, err);
    // Cut the part of the line that did reach the file. Appending, the
    // offset is the end of this write.
    const std::int64_t end = sysfile::offset(fd);
    if (end < 0 || sysfile::truncate(fd, end - static_cast<std::int64_t>(done)) != 0) {
      failwrite(con, fd, *name, err,
                std::string("; the partial line could not be removed: ") + std::strerror(errno));
    }
    failwrite(con, fd, *name, err);
  }
  closeresult(con, fd, *name);
}

}  // namespace ewma
