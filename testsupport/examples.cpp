/*
 * Scans a document's text once, line by line, and collects the plain commands of one program
 * together with the lines printed beneath them. The README and manual page readers share this
 * scanner and differ only in the program prefix, the marker that ends a block and whether "\-" is
 * first turned into "-".
 */
#include "testsupport/examples.h"

#include <sstream>

namespace ewma {

namespace {

std::string unescaped(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') ++i;
    out += line[i];
  }
  return out;
}

std::vector<Example> examples(std::string_view text, std::string_view program,
                              std::string_view blockend, bool page) {
  // The closing blank keeps a longer program name from matching, and also passes over a command
  // typed without arguments.
  const std::string start = "$ " + std::string(program) + " ";
  std::vector<Example> found;
  bool in = false;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (page) line = unescaped(line);
    if (line.starts_with("$ ")) {
      in = line.starts_with(start) && line.find_first_of("|<>'\"") == std::string::npos;
      if (!in) continue;
      Example e;
      std::istringstream words(line.substr(start.size() - 1));
      for (std::string w; words >> w;) e.args.push_back(w);
      found.push_back(e);
      continue;
    }
    // Tested before the append, so the marker itself never enters the shown text.
    if (line.starts_with(blockend)) in = false;
    if (in) found.back().shown += line + '\n';
  }
  return found;
}

}  // namespace

std::string command(const Example& e) {
  std::string joined;
  for (const std::string& a : e.args) joined += ' ' + a;
  return joined;
}

void PrintTo(const Example& e, std::ostream* os) { *os << command(e); }

std::vector<Example> readmeexamples(std::string_view readme, std::string_view program) {
  return examples(readme, "build/" + std::string(program), "```", false);
}

std::vector<Example> pageexamples(std::string_view page, std::string_view program) {
  return examples(page, program, ".fi", true);
}

}  // namespace ewma
