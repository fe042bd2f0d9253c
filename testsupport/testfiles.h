#ifndef EWMA_TESTSUPPORT_TESTFILES_H_
#define EWMA_TESTSUPPORT_TESTFILES_H_

#include <string>

// Files and scratch directories for the tests, on every platform.
namespace ewma {

std::string readfile(const std::string& path);
void writefile(const std::string& path, const std::string& content);

// A fresh directory in the system's directory for temporary files, removed
// with its contents at destruction. Its path is short, since result-file
// names are limited to 100 characters.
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

#endif  // EWMA_TESTSUPPORT_TESTFILES_H_
