#ifndef EWMA_TESTSUPPORT_EXAMPLES_H_
#define EWMA_TESTSUPPORT_EXAMPLES_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The examples that the README and the manual pages show, for the tests
// that run them: each command "$ PROGRAM ARGS" with nothing for a shell to
// do, and the lines shown after it up to the next command or the block's
// end.
namespace ewma {

struct Example {
  std::vector<std::string> args;
  std::string shown;  // the lines printed under the command
};

// The arguments as typed, each after a blank: the name of a test's trace.
std::string command(const Example& e);
void PrintTo(const Example& e, std::ostream* os);

// In the README's blocks of code, where the program is run as built
// ("build/ewma-chart").
std::vector<Example> readmeexamples(std::string_view readme, std::string_view program);
// In a manual page's unfilled blocks, read as man shows them ("\-" is a
// minus).
std::vector<Example> pageexamples(std::string_view page, std::string_view program);

}  // namespace ewma

#endif  // EWMA_TESTSUPPORT_EXAMPLES_H_
