#ifndef EWMA_TESTSUPPORT_PROCESS_H_
#define EWMA_TESTSUPPORT_PROCESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/testfiles.h"

// Programs and scripts started by the tests, on a POSIX host, with
// posix_spawn only: a test program that runs under an emulator must not fork,
// because a forked copy of an emulated program may hang before it runs
// anything. The program starts in a process group of its own, with the
// signals of a user's shell at their defaults and none blocked, its standard
// input a file of the given bytes, its standard output and error files (or
// its output a pipe, see Process::closeout). Every failure to start or to
// end in time is also a failure of the test.
namespace ewma {

// How long a program may take to start, and then to end, before it is
// killed; a sanitizer build is slow, an emulated one slower.
constexpr int PROCESS_TIMEOUT = 60;  // seconds

struct Command {
  std::vector<std::string> words;  // the program, by path or searched in PATH, and its arguments
  std::string input;               // its standard input
  std::string cwd;                 // its working directory; empty: the test's own
  std::int64_t filesize = -1;      // a limit on the size of the files it writes, in bytes
  bool pipeout = false;            // standard output a pipe, read by Process::closeout
  std::int64_t addressspace = -1;  // a limit on its address space, in bytes
  std::string inputfile = "";      // when not empty, its standard input instead of `input`
  bool noreader = false;           // with pipeout: the pipe's reader gone before the start
};

struct Outcome {
  int status = -1;  // the exit status, -1 when it did not exit
  int signal = 0;   // the signal that ended it, or 0
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  // Empty when the program ran and ended; else why not: it could not be
  // started, did not start, or did not end within PROCESS_TIMEOUT seconds.
  std::string failure;
};

// The words that start a program of this build: none natively; in a cross
// build, the emulator that runs it, with its options.
const std::vector<std::string>& runner();

// `program` of this build and `args` as the words of a Command.
std::vector<std::string> programwords(const std::string& program,
                                      const std::vector<std::string>& args = {});

// One program running.
class Process {
 public:
  explicit Process(const Command& command);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Stops the program once `path` holds at least `size` bytes. False when
  // the program ended (or the wait timed out) first.
  bool freezeat(const std::string& path, std::size_t size);

  // Reads the piped standard output until it holds `text`, then closes it:
  // a console closed early. False when the output ended first.
  bool closeout(std::string_view text);

  void signal(int sig);

  // Waits for the end, killing the program's whole group when it takes
  // longer than PROCESS_TIMEOUT seconds.
  Outcome wait();

 private:
  void poll();
  void reap(int raw);
  void drain();

  TempDir io_;
  std::string in_, out_, err_;
  int pid_ = -1;
  bool piped_ = false;
  int pipe_ = -1;  // the read end of a piped standard output, while open
  bool reaped_ = false;
  Outcome outcome_;
};

// Runs `command` to its end.
Outcome run(const Command& command);

// Runs `program` of this build with `args` and `input`, its standard output
// a pipe whose reader has gone before the start, as in `PROGRAM | head -1`
// once head has ended. Expects it to meet the signal of its write as a
// failed write: no signal, status 2, and `says` on its standard error.
Outcome expectfailedwrite(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input, const std::string& says);

// `text` as one single-quoted word for /bin/sh, whatever it holds.
std::string shquote(std::string_view text);

// `program` of this build as the start of a shell command line.
std::string shprogram(const std::string& program);

// Runs `command` with /bin/sh, `input` on its standard input.
Outcome shell(const std::string& command, const std::string& input = "");

}  // namespace ewma

#endif  // EWMA_TESTSUPPORT_PROCESS_H_
