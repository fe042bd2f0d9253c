#ifndef EWMA_TOOLS_TESTSHELL_H_
#define EWMA_TOOLS_TESTSHELL_H_

#include <string>
#include <string_view>

// Helpers for the tests that drive installed programs and scripts through
// the shell, as a user would.
namespace ewma {

// `text` as one single-quoted word for /bin/sh, whatever it holds.
std::string shquote(std::string_view text);

struct Outcome {
  int status;       // exit status; 128 + the signal number for a killed command
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};

// Runs `command` with /bin/sh, `input` on its standard input.
Outcome shell(const std::string& command, const std::string& input = "");

std::string readfile(const std::string& path);
void writefile(const std::string& path, const std::string& content);

// A fresh directory under /tmp, removed with its contents at destruction.
// Its path is short, since result-file names are limited to 100 characters.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ewma

#endif  // EWMA_TOOLS_TESTSHELL_H_
