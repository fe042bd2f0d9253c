#include <windows.h>

#include <cwchar>

#include "io/args.h"

// The C runtime's own split of the command line, in wide characters: the
// same words as the narrow argv, without the loss of what the system's code
// page cannot hold.
extern "C" {
struct _startupinfo {
  int newmode;
};
int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int wildcard,
                           _startupinfo* info);
}

namespace ewma::args {
namespace {

std::string utf8(const wchar_t* wide) {
  const int size = static_cast<int>(std::wcslen(wide));
  if (size == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, size, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  int wargc = 0;
  wchar_t** wargv = nullptr;
  wchar_t** wenv = nullptr;
  _startupinfo info{0};
  if (::__wgetmainargs(&wargc, &wargv, &wenv, 0, &info) != 0 || wargv == nullptr)
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < wargc; ++i) args.push_back(utf8(wargv[i]));
  return args;
}

}  // namespace ewma::args
