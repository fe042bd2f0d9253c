/*
 * Runs shell command lines for tests and captures their results, passing input and output through
 * files in a temporary directory; the quoting helpers build words that the shell leaves
 * unexpanded.
 */
#include "tools/testshell.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace ewma {

std::string shquote(std::string_view text) {
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the word, adds an escaped
      // quote and reopens it: a'b becomes 'a'\''b'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

const std::vector<std::string>& runner() {
  // Split once, at whitespace, so no single word can contain a space.
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    std::istringstream in(EWMA_RUNNER);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
  }();
  return words;
}

std::string shprogram(const std::string& program) {
  std::string line;
  for (const std::string& word : runner()) line += shquote(word) + " ";
  return line + shquote(program);
}

Outcome shell(const std::string& command, const std::string& input) {
  TempDir io;
  const std::string in = io.path() + "/in", out = io.path() + "/out", err = io.path() + "/err";
  writefile(in, input);
  // The subshell makes the redirections cover all of a compound command such as "a; b".
  const std::string line =
      "( " + command + " ) <" + shquote(in) + " >" + shquote(out) + " 2>" + shquote(err);
  const int raw = std::system(line.c_str());
  if (raw == -1) throw std::runtime_error("cannot start /bin/sh");
  // Signal 9 gives 137, for example.
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return {status, readfile(out), readfile(err)};
}

}  // namespace ewma
