#include "testsupport/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace ewma {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline() { return Clock::now() + std::chrono::seconds(PROCESS_TIMEOUT); }

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string readifany(const std::string& path) { return exists(path) ? readfile(path) : ""; }

// The words that start `command`: posix_spawn has no file action for a
// working directory, and the limits must hold for the program alone, so
// they are set by programs that then exec the next word.
std::vector<std::string> wrapped(const Command& command) {
  std::vector<std::string> words;
  if (command.filesize >= 0 || command.addressspace >= 0) words = {"prlimit"};
  if (command.filesize >= 0) words.push_back("--fsize=" + std::to_string(command.filesize));
  if (command.addressspace >= 0) words.push_back("--as=" + std::to_string(command.addressspace));
  if (!command.cwd.empty()) {
    words.insert(words.end(), {"env", "-C", command.cwd});
  }
  words.insert(words.end(), command.words.begin(), command.words.end());
  return words;
}

// 0 when `name` is a program that can be started, by its path or found in
// PATH; else the reason. Asked before the start: under qemu-user a failed
// exec is not reported by posix_spawn but shows as exit status 127.
int startable(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? 0 : errno;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access(((dir.empty() ? "." : dir) + "/" + name).c_str(), X_OK) == 0) return 0;
  }
  return ENOENT;
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

}  // namespace

const std::vector<std::string>& runner() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    std::istringstream in(EWMA_RUNNER);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
  }();
  return words;
}

std::vector<std::string> programwords(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> words = runner();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

Process::Process(const Command& command)
    : in_(io_.path() + "/in"), out_(io_.path() + "/out"), err_(io_.path() + "/err") {
  // A file, so that the program sees a real end of input and never blocks us.
  if (command.inputfile.empty()) writefile(in_, command.input);
  const std::string& input = command.inputfile.empty() ? in_ : command.inputfile;
  std::vector<std::string> words = wrapped(command);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipefd[2] = {-1, -1};
  if (command.pipeout && ::pipe2(pipefd, O_CLOEXEC) != 0) {
    outcome_.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
    ADD_FAILURE() << outcome_.failure;
    return;
  }
  // Closed before the start, so that the program's first write already
  // finds no reader, however fast it comes.
  if (command.noreader) {
    ::close(pipefd[0]);
    pipefd[0] = -1;
  }

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
  if (command.pipeout) {
    posix_spawn_file_actions_adddup2(&files, pipefd[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: a terminal's Ctrl-C is not the program's to get,
  // and a timeout kills the wrappers, the emulator and the program alike.
  posix_spawnattr_setpgroup(&attr, 0);
  // A shell may have left these ignored or blocked for a background job; the
  // program must meet them as a user's shell would deliver them.
  sigset_t dfl;
  sigemptyset(&dfl);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXFSZ}) sigaddset(&dfl, sig);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // The first wrapper, and the program (or its emulator) behind the wrappers.
  int rc = command.words.empty() ? EINVAL : startable(words.front());
  if (rc == 0) rc = startable(command.words.front());
  if (rc == 0) rc = ::posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (command.pipeout) {
    ::close(pipefd[1]);
    pipe_ = pipefd[0];
    piped_ = true;
  }
  if (rc != 0) {
    outcome_.failure = "cannot start " + joined(words) + ": " + std::strerror(rc);
    ADD_FAILURE() << outcome_.failure;
    reaped_ = true;
    return;
  }
  pid_ = pid;
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (pipe_ >= 0) ::close(pipe_);
}

bool Process::freezeat(const std::string& path, std::size_t size) {
  const auto until = deadline();
  while (!reaped_ && Clock::now() < until) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= size) {
      ::kill(pid_, SIGSTOP);
      int raw = 0;
      if (::waitpid(pid_, &raw, WUNTRACED) == pid_ && WIFSTOPPED(raw)) return true;
      reap(raw);
      return false;
    }
    poll();
  }
  return false;
}

bool Process::closeout(std::string_view text) {
  const auto until = deadline();
  bool found = false;
  while (pipe_ >= 0 && !found && Clock::now() < until) {
    struct pollfd p = {pipe_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(pipe_, buf, sizeof buf);
    if (n <= 0) break;
    outcome_.out.append(buf, static_cast<std::size_t>(n));
    found = outcome_.out.find(text) != std::string::npos;
  }
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
  return found;
}

void Process::signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

Outcome Process::wait() {
  const auto until = deadline();
  while (!reaped_ && Clock::now() < until) {
    drain();
    poll();
  }
  if (!reaped_) {
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    reaped_ = true;
    // The program opens its standard error before it is started: without
    // it, it never got that far.
    outcome_.failure = exists(err_)
                           ? "did not end within " + std::to_string(PROCESS_TIMEOUT) + " s"
                           : "did not start within " + std::to_string(PROCESS_TIMEOUT) + " s";
    ADD_FAILURE() << outcome_.failure;
  }
  drain();
  if (!piped_) outcome_.out = readifany(out_);
  outcome_.err = readifany(err_);
  return outcome_;
}

// Reads what the piped standard output holds now, so that the program
// never waits on a full pipe.
void Process::drain() {
  while (pipe_ >= 0) {
    struct pollfd p = {pipe_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(pipe_, buf, sizeof buf);
    if (n <= 0) {
      ::close(pipe_);
      pipe_ = -1;
      return;
    }
    outcome_.out.append(buf, static_cast<std::size_t>(n));
  }
}

void Process::poll() {
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
    reap(raw);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Process::reap(int raw) {
  reaped_ = true;
  if (WIFSIGNALED(raw)) outcome_.signal = WTERMSIG(raw);
  if (WIFEXITED(raw)) outcome_.status = WEXITSTATUS(raw);
}

Outcome run(const Command& command) { return Process(command).wait(); }

Outcome expectfailedwrite(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input, const std::string& says) {
  Command command{programwords(program, args), input, "", -1, true};
  command.noreader = true;
  const Outcome o = run(command);
  EXPECT_EQ(o.failure, "");
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, says);
  return o;
}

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

std::string shprogram(const std::string& program) {
  std::string line;
  for (const std::string& word : runner()) line += shquote(word) + " ";
  return line + shquote(program);
}

Outcome shell(const std::string& command, const std::string& input) {
  return run({{"/bin/sh", "-c", command}, input, "", -1, false});
}

}  // namespace ewma
