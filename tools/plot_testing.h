#ifndef EWMA_TOOLS_PLOT_TESTING_H_
#define EWMA_TOOLS_PLOT_TESTING_H_

// What the tests of the picture scripts share: programs of the build that a
// script can start by path, shell scripts as stand-ins, and the drawings that
// fail and must leave the picture as it was.
#include <string>
#include <utility>
#include <vector>

namespace ewma {

// The program `built` of this build as one that a script can start by its
// path alone: itself, or, where the tests' programs run under an emulator, a
// script in a directory of the test's own that starts it there.
std::string startable(const std::string& built);

// A shell script `body` as the program `path`.
void makeprogram(const std::string& path, const std::string& body);

// One way for drawing to fail.
struct FailedDrawing {
  const char* what;
  std::string first, wrapper;  // commands first on the line, and in front of the script
  std::vector<std::pair<std::string, std::string>> standins;  // programs by name: their scripts
  const char* message;                                        // in standard error
};

// Runs the script with its arguments: `before`, then the picture, in a
// directory of its own, then `after`; `env` sets its variables. For each row
// twice: once with an old picture of the name, once for a new name. Each
// must end with status 1 and the message, leave the old picture as it was
// or no file, and nothing else beside it. The row's stand-ins come first on
// the PATH, and PIDFILE names a file where a wrapper can put the script's
// process id.
void expectpicturekept(const std::string& dir, const std::string& env, const std::string& before,
                       const std::string& after, const std::vector<FailedDrawing>& rows);

}  // namespace ewma

#endif  // EWMA_TOOLS_PLOT_TESTING_H_
