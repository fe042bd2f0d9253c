#include "tools/testshell.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ewma {

std::string shquote(std::string_view text) {
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

Outcome shell(const std::string& command, const std::string& input) {
  TempDir io;
  const std::string in = io.path() + "/in", out = io.path() + "/out", err = io.path() + "/err";
  writefile(in, input);
  const std::string line =
      "( " + command + " ) <" + shquote(in) + " >" + shquote(out) + " 2>" + shquote(err);
  const int raw = std::system(line.c_str());
  if (raw == -1) throw std::runtime_error("cannot start /bin/sh");
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return {status, readfile(out), readfile(err)};
}

std::string readfile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writefile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  std::string name = "/tmp/ewma-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ewma
