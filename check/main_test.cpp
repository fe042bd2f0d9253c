// The built check run as a process. Its standard output a pipe whose
// reader has gone, as in `ewma-arl-check --csv FILE | head -1` once head
// has ended: the check meets the signal of such a write (at its default
// here) as a failed write, says so and ends with status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/testfiles.h"

namespace ewma {
namespace {

TEST(CheckProgram, OutputWithNoReaderIsAFailedWriteNotASignal) {
  const std::string file = EWMA_RESULTFILE;
  const struct {
    std::vector<std::string> args;
    const char* what;
  } rows[] = {
      {{"--csv", file}, "the table"},
      {{file}, "the table"},
      {{"--help"}, "the usage"},
      {{"--version"}, "the version"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.front());
    const Outcome o = expectfailedwrite(
        EWMA_CHECK_PROGRAM, row.args, "",
        std::string("ewma-arl-check: cannot write ") + row.what + " to standard output\n");
    // The same into a device that is full.
    std::string line = shprogram(EWMA_CHECK_PROGRAM);
    for (const std::string& arg : row.args) line.append(1, ' ').append(shquote(arg));
    const Outcome full = shell(line + " >/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, o.err);
  }
}

// A computation estimated above the check's limit starts with --no-limit:
// its progress line comes, whole, and the check is stopped there.
TEST(CheckProgram, NoLimitStartsALongComputation) {
  TempDir dir;
  const std::string err = dir.path() + "/err";
  const Outcome o = shell(shprogram(EWMA_CHECK_PROGRAM) +
                          " --no-limit --computed 0.001 2.814 >/dev/null 2>" + shquote(err) +
                          " & pid=$!\n"
                          "while kill -0 $pid 2>/dev/null && ! grep -q 'about [0-9]* [a-z]*:' " +
                          shquote(err) +
                          "; do sleep 0.05; done\n"
                          "kill $pid 2>/dev/null; wait $pid; cat " +
                          shquote(err));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with(
      "ewma-arl-check: computing the run lengths of lambda 0.001, L 2.814, about "))
      << o.out;
}

// What is not a regular file is refused at once: a FIFO without a writer
// would hold the check in its opening, a device would give nothing or
// bytes for ever.
TEST(CheckProgram, WhatIsNoFileIsRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string name;
    const char* what;
  } rows[] = {{fifo, "a FIFO"}, {"/dev/null", "a device"}, {"/dev/zero", "a device"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Command command;
    command.words = programwords(EWMA_CHECK_PROGRAM, {row.name});
    const Outcome o = run(command);
    ASSERT_EQ(o.failure, "");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "ewma-arl-check: " + row.name + ": is " + row.what + ", not a result file\n");
  }
}

}  // namespace
}  // namespace ewma
