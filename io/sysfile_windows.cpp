#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/sysfile.h"

// The file is opened by the system's wide-character call and then handed to
// the C runtime, whose descriptors share the file with every other reader
// and writer and report failures in errno.
namespace ewma::sysfile {
namespace {

// The input code page of the console the name was typed at. Answers read
// from a file or a pipe carry no code page: they are taken as UTF-8 where
// they are that, and otherwise in the system's code page, as the
// narrow-character calls would take them.
UINT typedcodepage() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode)) return 0;
  return ::GetConsoleCP();
}

bool widen(UINT codepage, DWORD flags, std::string_view name, std::wstring& wide) {
  if (name.empty()) {
    wide.clear();
    return true;
  }
  const int size = static_cast<int>(name.size());
  const int n = ::MultiByteToWideChar(codepage, flags, name.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide.assign(static_cast<std::size_t>(n), L'\0');
  return ::MultiByteToWideChar(codepage, flags, name.data(), size, wide.data(), n) == n;
}

// The name as typed, in UTF-16. False, with errno set, for bytes that are no
// text in the console's code page.
bool widename(const char* name, std::wstring& wide) {
  const UINT console = typedcodepage();
  if (console != 0) {
    if (widen(console, MB_ERR_INVALID_CHARS, name, wide)) return true;
    errno = EILSEQ;
    return false;
  }
  if (widen(CP_UTF8, MB_ERR_INVALID_CHARS, name, wide) || widen(CP_ACP, 0, name, wide)) return true;
  errno = EILSEQ;
  return false;
}

// The system's reasons as the C runtime's errno values, but each as what it
// says: the runtime's own mapping reports a name too long as one not found.
int errnoof(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
      return EIO;
    default:
      return EINVAL;
  }
}

// No Windows file system holds a name of more than 255 UTF-16 units between
// separators; some versions of the system, and wine, report one only as not
// found.
bool toolong(std::wstring_view name) {
  std::size_t run = 0;
  for (const wchar_t c : name) {
    run = c == L'\\' || c == L'/' ? 0 : run + 1;
    if (run > 255) return true;
  }
  return false;
}

}  // namespace

// The system turns a reserved name into a device path (\\.\CON for CON,
// con.txt or sub\con on most versions) when it makes the full path.
bool devicename(const char* name) {
  std::wstring wide;
  if (!widename(name, wide) || wide.empty()) return false;
  wchar_t full[16];
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 16, full, nullptr);
  return n > 0 && n < 16 && std::wstring_view(full, n).starts_with(L"\\\\.\\");
}

namespace {

// The system's handle as a descriptor of the C runtime, or -1 with errno set
// by the reason CreateFileW gave for INVALID_HANDLE_VALUE.
int descriptor(HANDLE h, const std::wstring& wide, int flags) {
  if (h == INVALID_HANDLE_VALUE) {
    const int err = errnoof(::GetLastError());
    errno = err == ENOENT && toolong(wide) ? ENAMETOOLONG : err;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), flags);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

}  // namespace

int open(const char* name, bool append) {
  std::wstring wide;
  if (!widename(name, wide)) return -1;
  // Not inherited by programs started later; shared for reading and writing.
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return descriptor(h, wide, append ? _O_APPEND : 0);
}

// A directory opens too (FILE_FLAG_BACKUP_SEMANTICS), so that it is told as
// one and not only as a name that cannot be read.
int openread(const char* name) {
  std::wstring wide;
  if (!widen(CP_UTF8, MB_ERR_INVALID_CHARS, name, wide)) {
    errno = EILSEQ;
    return -1;
  }
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return descriptor(h, wide, _O_RDONLY);
}

std::int64_t read(int fd, char* data, std::size_t n) {
  return ::_read(fd, data, static_cast<unsigned>(n < INT_MAX ? n : INT_MAX));
}

Kind kind(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return Kind::missing;
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (::GetFileInformationByHandle(h, &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Kind::directory;
      return Kind::regular;
    }
    case FILE_TYPE_CHAR:
      return Kind::device;
    case FILE_TYPE_PIPE:
      return Kind::fifo;
    default:
      return Kind::other;
  }
}

// Devices are told by their names (devicename); pipes cannot be opened
// without their server, and are then missing.
Kind kind(const char* name) {
  std::wstring wide;
  if (!widename(name, wide)) return Kind::missing;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::directory : Kind::regular;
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
