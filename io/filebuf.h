#ifndef EWMA_IO_FILEBUF_H_
#define EWMA_IO_FILEBUF_H_

#include <streambuf>
#include <vector>

// A file opened by sysfile::openread, read by the system's own calls as a
// stream's buffer, which owns the descriptor and closes it. A FIFO without
// a writer is at its end; a read that fails ends the stream, its reason
// kept for the message.
namespace ewma {

class FileBuf : public std::streambuf {
 public:
  explicit FileBuf(int fd);
  ~FileBuf() override;
  FileBuf(const FileBuf&) = delete;
  FileBuf& operator=(const FileBuf&) = delete;

  // The system's reason for a read that failed, or 0.
  int failure() const { return failure_; }

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::vector<char> buf_;
  int failure_ = 0;
};

}  // namespace ewma

#endif  // EWMA_IO_FILEBUF_H_
