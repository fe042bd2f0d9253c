/*
 * Drives initresult and appendresult against real files and compares the exact bytes, prompts,
 * reports and statuses that result. The ResultFile fixture makes a fresh directory the working
 * directory, so relative names land there and entries() can show that nothing else was created.
 * Tests share the fixture's console con_, with typed answers fed through in_, except where a case
 * needs streams of its own. Fatal outcomes are caught through stopstatus or failure, which let the
 * test go on after the run would have stopped.
 */
#include "io/resultfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "io/console_testing.h"
#include "io/dialogue.h"
#include "io/resultfile_testing.h"

namespace ewma {
namespace {

namespace fs = std::filesystem;

// The old content is far longer than the 3-byte blank line, so writing without cutting would leave
// a tail of z's.
TEST_F(ResultFile, InitCutsAnExistingFileToTheBlankLine) {
  put("old.txt", std::string(5000, 'z') + "\r\n");
  initresult(con_, padded("old.txt"));
  EXPECT_EQ(contents("old.txt"), " \r\n");
  EXPECT_EQ(diag_.status(), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ResultFile, AppendAddsTheLineAndCrLfAtTheEnd) {
  initresult(con_, padded("r.txt"));
  appendresult(con_, padded("r.txt"), cell('a'));
  appendresult(con_, padded("r.txt"), cell('b'));
  // 3 + 80 + 80 = 163 bytes here; the second initresult must bring that back to 3.
  EXPECT_EQ(contents("r.txt"), " \r\n" + cell('a') + "\r\n" + cell('b') + "\r\n");
  initresult(con_, padded("r.txt"));
  EXPECT_EQ(contents("r.txt"), " \r\n");
  EXPECT_EQ(diag_.status(), 0);
}

TEST_F(ResultFile, AppendAfterDeletionStartsTheFileAnew) {
  initresult(con_, padded("r.txt"));
  appendresult(con_, padded("r.txt"), cell('a'));
  fs::remove("r.txt");
  // Append creates the missing file but does not write the blank line, so only the 80 bytes of the
  // second cell are there.
  appendresult(con_, padded("r.txt"), cell('b'));
  EXPECT_EQ(contents("r.txt"), cell('b') + "\r\n");
}

TEST_F(ResultFile, NameKeepsLeadingBlanksAndDropsTrailingOnes) {
  fs::create_directory("sub");
  // A backslash is a plain character of the name on Linux and separates
  // directories on Windows; both read back by the same name.
  for (const std::string name : {"  out.txt", "sub\\b", "sub/x.txt", "sub/./y.txt"}) {
    SCOPED_TRACE(name);
    initresult(con_, padded(name));
    EXPECT_EQ(contents(name), " \r\n");
  }
  // contents() gives an empty text for a missing file, and these two checks show that the blanks
  // stayed in the name itself.
  EXPECT_TRUE(fs::exists("  out.txt"));
  EXPECT_FALSE(fs::exists("out.txt"));
  EXPECT_EQ(diag_.status(), 0);
}

// With all NAMELEN columns filled there is no trailing blank to mark the end of the name.
TEST_F(ResultFile, FullWidthNameIsUsedWhole) {
  const std::string name(NAMELEN, 'n');
  initresult(con_, name);
  EXPECT_EQ(contents(name), " \r\n");
}

TEST_F(ResultFile, BlankNameIsAskedForAtEveryConnection) {
  in_.str("\n   \nfirst.txt  \nsecond.txt\n");
  const std::string blank(NAMELEN, ' ');
  // Takes three answers: the empty line, the blanks and first.txt. The append then asks afresh and
  // takes second.txt, which is why the cell lands in a file without a blank line.
  initresult(con_, blank);
  appendresult(con_, blank, cell('a'));
  const std::string ask = "Please enter file name\n UNIT 20:";
  EXPECT_EQ(out_.str(), ask + ask + ask + ask);  // two empty answers asked again
  EXPECT_EQ(contents("first.txt"), " \r\n");
  EXPECT_EQ(contents("second.txt"), cell('a') + "\r\n");
  EXPECT_EQ(diag_.status(), 0);
}

// The cut falls between UTF-8 characters, as the name's own does.
TEST_F(ResultFile, TypedNameIsCheckedAndCutAt255) {
  // The first connection refuses two names and cuts 300 n's to 255. The second gets 254 u's and
  // two 2-byte characters: byte 255 would split the first of them, so 254 bytes remain.
  in_.str("a /b\nx//y\n" + std::string(300, 'n') + "\n" + std::string(254, 'u') +
          "\xC3\xA9\xC3\xA9\n");
  initresult(con_, std::string(NAMELEN, ' '));
  EXPECT_EQ(entries(), std::vector<std::string>{std::string(255, 'n')});
  fs::remove(std::string(255, 'n'));
  initresult(con_, std::string(NAMELEN, ' '));
  EXPECT_EQ(entries(), std::vector<std::string>{std::string(254, 'u')});
  EXPECT_EQ(diag_.status(), 0);
}

TEST_F(ResultFile, EndOfInputAtTheBlankNamePromptIsFatal) {
  in_.str("\n  \n");
  EXPECT_EQ(stopstatus([&] { initresult(con_, std::string(NAMELEN, ' ')); }), FATAL_STATUS);
  EXPECT_NE(err_.str().find("end of file met in a read at the prompt \"UNIT 20:\""),
            std::string::npos)
      << err_.str();
  // No file may be created before a usable name has been read.
  EXPECT_TRUE(entries().empty());
}

TEST_F(ResultFile, InvalidNameIsReportedOnceAndNothingIsWritten) {
  // The x rows put the separator in column NAMELEN. The last row needs its explicit length, as a
  // plain C string would end at the NUL.
  const std::string rows[] = {
      "a /b",
      "a \\b",
      "a//b",
      "a\\/b",
      std::string(NAMELEN - 1, 'x') + "/",
      std::string(NAMELEN - 1, 'x') + "\\",
      std::string("a\0b", 3),
  };
  for (const std::string& name : rows) {
    SCOPED_TRACE(name);
    // Fresh streams and diagnostics for each name keep the report count and the status from
    // carrying over between rows.
    std::istringstream in;
    std::ostringstream out, err;
    Diagnostics diag(err);
    Console con(in, out, diag);
    initresult(con, padded(name));
    // With the initresult before it this makes four connections, yet one report is expected.
    for (int cellno = 0; cellno < 3; ++cellno) appendresult(con, padded(name), cell('a'));
    EXPECT_EQ(errors(err.str()), 1) << err.str();
    EXPECT_NE(err.str().find("invalid result file name"), std::string::npos);
    EXPECT_EQ(diag.status(), 8);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(entries().empty());
  }
}

// Failures of the system: the report names the call and the system's reason,
// and the run stops at once. The reason is the one the C library gives for
// the same name, which differs between systems for a directory.
int fopenerror(const char* name) {
  // Cleared first so that an error left by an earlier call is not taken for this one's.
  errno = 0;
  std::FILE* f = std::fopen(name, "ab");
  if (f != nullptr) std::fclose(f);
  return errno;
}

TEST_F(ResultFile, SystemFailureIsFatalAndNamesTheCall) {
  // Must come before the rows are built: fopenerror("sub") runs in their initialiser, and its "ab"
  // mode would create a regular file if the directory were not there.
  fs::create_directory("sub");
  struct Row {
    const char* name;
    bool append;
    std::string report;
  };
  const Row rows[] = {
      {"nodir/r.txt", false, std::string("open: ") + std::strerror(ENOENT)},
      {"nodir/r.txt", true, std::string("open: ") + std::strerror(ENOENT)},
      {"sub", false, std::string("open: ") + std::strerror(fopenerror("sub"))},
      {"sub", true, std::string("open: ") + std::strerror(fopenerror("sub"))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.append ? " append" : " init"));
    EXPECT_EQ(failure(row.name, row.append), "ewma-arl: error: result file \"" +
                                                 std::string(row.name) + "\": " + row.report +
                                                 "\newma-arl: execution ends\n");
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
}

// Another program may hold the file open the whole time, as one that follows
// the run does: it is never locked against it.
TEST_F(ResultFile, FileStaysOpenToOtherPrograms) {
  initresult(con_, padded("r.txt"));
  std::ifstream reader("r.txt", std::ios::binary);
  ASSERT_TRUE(reader);
  appendresult(con_, padded("r.txt"), cell('a'));
  initresult(con_, padded("r.txt"));
  appendresult(con_, padded("r.txt"), cell('b'));
  // The first read happens only now, from offset 0 of the file opened earlier. Seeing the b cell
  // shows that initresult cut that same file in place; a replacement under the same name would
  // leave this reader with the old bytes.
  const std::string seen{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(seen, " \r\n" + cell('b') + "\r\n");
  EXPECT_EQ(diag_.status(), 0);
}

}  // namespace
}  // namespace ewma
