#ifndef EWMA_TOOLS_TESTSHELL_H_
#define EWMA_TOOLS_TESTSHELL_H_

#include <string>
#include <string_view>
#include <vector>

#include "tools/testfiles.h"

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

// The words that start a program of this build: none natively; in a cross
// build, the emulator that runs it (qemu-user), with its options.
const std::vector<std::string>& runner();

// `program` of this build as the start of a shell command line.
std::string shprogram(const std::string& program);

// Runs `command` with /bin/sh, `input` on its standard input.
Outcome shell(const std::string& command, const std::string& input = "");

}  // namespace ewma

#endif  // EWMA_TOOLS_TESTSHELL_H_
