#include "io/filebuf.h"

#include <cerrno>
#include <cstdint>

#include "io/sysfile.h"

namespace ewma {

// Large enough that a long data file takes few reads.
FileBuf::FileBuf(int fd) : fd_(fd), buf_(1 << 16) {}

FileBuf::~FileBuf() { sysfile::close(fd_); }

FileBuf::int_type FileBuf::underflow() {
  if (failure_ != 0) return traits_type::eof();
  const std::int64_t n = sysfile::read(fd_, buf_.data(), buf_.size());
  if (n <= 0) {
    if (n < 0) failure_ = errno != 0 ? errno : EIO;
    return traits_type::eof();
  }
  setg(buf_.data(), buf_.data(), buf_.data() + n);
  return traits_type::to_int_type(buf_[0]);
}

}  // namespace ewma
