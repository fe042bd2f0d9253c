// Arbitrary bytes as the console's input to the start of a run, in the
// driver's order: lambda, L, the name, the result file prepared, then two
// cells appended (the trials are left out: far too slow per input). Checks
// that the run ends as a run may end, that the console and the reports keep
// their form whatever was typed, and that no file holds half a line.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"
#include "io/dialogue.h"
#include "io/lines.h"
#include "io/resultfile.h"

namespace {

namespace fs = std::filesystem;
using namespace ewma;

constexpr std::string_view ASKNAME = "Please enter file name\n UNIT 20:";

std::string scratch;  // a private directory: the result files go there
int home = -1;        // the fuzzer's own working directory, for its corpus

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The program opens whatever name it is given. A name is the start of an
// input line (cut, never shifted), and only a leading / or a ".." can take it
// out of the working directory; such inputs run the dialogue alone.
bool staysinside(std::string_view input) {
  return input.find("..") == std::string_view::npos && !input.starts_with('/') &&
         input.find("\n/") == std::string_view::npos;
}

std::string promptline(std::string_view prompt) {
  std::string line(prompt);
  line += '\n';
  return line;
}

// The console shows the prompts reached, in order, then, for a blank name
// only, the question for one as often as it was asked, and nothing else.
void checkconsole(const std::string& out, int reached, bool blankname) {
  const std::string_view prompts[] = {LAMBDA_PROMPT, L_PROMPT, NAME_PROMPT};
  std::string_view rest = out;
  for (int i = 0; i < reached; ++i) {
    const std::string line = promptline(prompts[i]);
    check(rest.starts_with(line), "the prompts appear in order, each on its own line");
    rest.remove_prefix(line.size());
  }
  while (blankname && rest.starts_with(ASKNAME)) rest.remove_prefix(ASKNAME.size());
  check(rest.empty(), "the console shows nothing but prompts");
}

// Two-line reports, in printable ASCII whatever the input held; the last
// one ends the run exactly when the status says so.
void checkreports(const std::string& err, int status) {
  check(err.empty() || err.back() == '\n', "reports end with a line break");
  for (const char c : err) {
    check(c == '\n' || (c >= 0x20 && c < 0x7F), "reports are printable ASCII");
  }
  std::vector<std::string_view> lines;
  for (std::string_view rest = err; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  check(lines.size() % 2 == 0, "every report has two lines");
  int warnings = 0, errors = 0;
  bool ended = false;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    check(!ended, "nothing is reported after the run ends");
    const std::string_view next = lines[i + 1];
    if (lines[i].starts_with("ewma-arl: warning: ")) {
      ++warnings;
      check(next == "ewma-arl: a standard correction was applied; execution continues",
            "a warning is followed by its correction");
    } else {
      check(lines[i].starts_with("ewma-arl: error: "), "a report is a warning or an error");
      ++errors;
      ended = next == "ewma-arl: execution ends";
      check(ended || next == "ewma-arl: execution continues", "an error says what comes next");
    }
  }
  check(ended == (status == FATAL_STATUS), "the run ends early exactly after a final report");
  if (status == 0) check(warnings + errors == 0, "status 0: nothing reported");
  if (status == 4) check(warnings > 0 && errors == 0, "status 4: warnings only");
  if (status == 8) check(errors > 0, "status 8: an error report");
}

// Every file made holds whole lines only: the blank line of the prepared
// file first, then cell lines in order. A blank name may send each
// connection to another file, so any file holds a part of that sequence.
void checkfiles(const std::vector<std::string>& lines, bool named) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    ++files;
    check(entry.is_regular_file(), "only regular files are made");
    std::string content;
    if (FILE* f = std::fopen(entry.path().c_str(), "rb")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
      std::fclose(f);
    }
    std::size_t next = 0;
    for (std::string_view rest = content; !rest.empty();) {
      const std::size_t end = rest.find("\r\n");
      check(end != std::string_view::npos, "the file ends with a whole line");
      const std::string_view line = rest.substr(0, end);
      while (next < lines.size() && lines[next] != line) ++next;
      check(next < lines.size(), "the file holds only the lines written, in order");
      ++next;
      rest.remove_prefix(end + 2);
    }
  }
  check(named || files == 0, "a run ended in the dialogue leaves no file");
}

void clearscratch() {
  for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/ewma-fuzz-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  scratch = tmpl;
  home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) std::abort();
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool files = staysinside(input);
  std::istringstream in(input);
  std::ostringstream out, err;
  Diagnostics diag(err);
  Console con(in, out, diag);

  double lambda = 0.0, L = 0.0;
  std::string resname;
  std::vector<std::string> lines = {" "};
  int reached = 0;  // prompts written
  bool named = false;
  bool stopped = false;
  int status = 0;
  if (files && ::chdir(scratch.c_str()) != 0) std::abort();
  try {
    ++reached;
    askreal(con, LAMBDA_PROMPT, lambda);
    ++reached;
    askreal(con, L_PROMPT, L);
    ++reached;
    askname(con, NAME_PROMPT, resname);
    check(resname.size() == NAMELEN, "the name is NAMELEN characters");
    named = true;
    if (files) {
      initresult(con, resname);
      for (int k = 0; k < 2; ++k) {
        lines.push_back(fileline(lambda, L, 25 * k, 0.125 * k, 25000.0, k, 3.25));
        check(lines.back().size() == FILELEN, "a file line is FILELEN characters");
        appendresult(con, resname, lines.back());
      }
    }
    check(parmline(lambda, L).size() == PARMLEN, "the parameter line is PARMLEN characters");
    status = diag.status();
  } catch (const Stop& stop) {
    stopped = true;
    status = stop.status;
  }
  if (files && ::fchdir(home) != 0) std::abort();

  check(stopped ? status == FATAL_STATUS : status == 0 || status == 4 || status == 8,
        "the status is 0, 4 or 8, or 16 for a run ended early");
  check(status == diag.status(), "the status is the highest level reached");
  checkconsole(out.str(), reached, named && resname.find_first_not_of(' ') == std::string::npos);
  checkreports(err.str(), status);
  if (files) {
    checkfiles(lines, named);
    clearscratch();
  }
  return 0;
}
