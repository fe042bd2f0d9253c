#ifndef EWMA_IO_SYSFILE_H_
#define EWMA_IO_SYSFILE_H_

#include <cstddef>
#include <cstdint>

// The system's file calls that the result file makes, one small file per
// platform (sysfile_posix.cpp, sysfile_windows.cpp). Every call that fails
// returns -1 and leaves the system's reason in errno; an interrupted call is
// made again where the system can interrupt one.
namespace ewma::sysfile {

// True when the system takes `name` for a device and not a file whatever
// the directories hold: on Windows the reserved names, such as CON, AUX,
// COM1, CONIN$ or NUL, with any extension and in any directory on most of
// its versions. Never on POSIX systems, where a device is named by its path.
bool devicename(const char* name);

// Opens `name` for writing only, as bytes (no line-end translation), not
// inherited by programs started later, never locked; creates it with mode
// 0666 less the umask when missing. On Windows the name's bytes are taken
// in the code page of the console it was typed at. With `append`, every write goes to the
// end of the file. Never waits for the reader of a FIFO: without one the call
// fails at once.
int open(const char* name, bool append);

// Opens `name` for reading only, as bytes, not inherited, never locked; on
// Windows the name is UTF-8, as the programs' arguments are read there (see
// io/args.h). Never waits for the writer of a FIFO.
int openread(const char* name);

// One read of at most `n` bytes: how many were read, 0 at the end.
std::int64_t read(int fd, char* data, std::size_t n);

// What an open file, or a name, is. The programs write and read regular
// files only: a FIFO holds them until its other end comes, and a device
// swallows their lines or gives bytes for ever.
enum class Kind { missing, regular, directory, fifo, device, socket, other };
Kind kind(int fd);
// `name` as open takes it, links followed; missing where there is nothing by
// that name or it cannot be looked at.
Kind kind(const char* name);

// One write of at most `n` bytes: returns how many were written.
std::int64_t write(int fd, const char* data, std::size_t n);

// The file's size, and the offset after the last write.
std::int64_t size(int fd);
std::int64_t offset(int fd);

// Cuts the file to `size` bytes: 0 or -1.
int truncate(int fd, std::int64_t size);

// 0 or -1. Not made again: the descriptor is gone after any outcome.
int close(int fd);

}  // namespace ewma::sysfile

#endif  // EWMA_IO_SYSFILE_H_
