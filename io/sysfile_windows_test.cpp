// What the result file does with what only Windows has: reserved device
// names, and names typed in a code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/resultfile_testing.h"

namespace ewma {
namespace {

namespace fs = std::filesystem;

std::vector<std::wstring> wentries() {
  std::vector<std::wstring> names;
  for (const auto& e : fs::directory_iterator(fs::current_path())) {
    names.push_back(e.path().filename().wstring());
  }
  return names;
}

std::string wcontents(const fs::path& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(ResultFile, DeviceNameIsRefusedAsADevice) {
  for (const std::string name : {"CON", "con.txt", "CONIN$", "conout$", "aux.txt", "COM1", "lpt1",
                                 "NUL", "nul.txt", "CON.", "x\\con"}) {
    SCOPED_TRACE(name);
    for (const bool append : {false, true}) {
      EXPECT_EQ(failure(name, append), "ewma-arl: error: result file \"" + name +
                                           "\": open: the name is a device, not a file\n"
                                           "ewma-arl: execution ends\n");
    }
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(ResultFile, NameLikeADeviceNameIsAFile) {
  for (const std::string name : {" con", "console", "con2.txt"}) {
    SCOPED_TRACE(name);
    initresult(con_, padded(name));
    EXPECT_EQ(contents(name), " \r\n");
  }
  EXPECT_EQ(diag_.status(), 0);
}

// Typed in a file of answers, not at a console: UTF-8 where the bytes are
// that, and otherwise the system's code page, as the narrow calls read them.
TEST_F(ResultFile, TypedNameIsCreatedAsTyped) {
  initresult(con_, padded("r\xC3\xA9sum\xC3\xA9.txt"));
  EXPECT_EQ(wentries(), std::vector<std::wstring>{L"r\u00E9sum\u00E9.txt"});
  EXPECT_EQ(wcontents(L"r\u00E9sum\u00E9.txt"), " \r\n");
  appendresult(con_, padded("r\xC3\xA9sum\xC3\xA9.txt"), cell('a'));
  EXPECT_EQ(wcontents(L"r\u00E9sum\u00E9.txt"), " \r\n" + cell('a') + "\r\n");
  fs::remove(L"r\u00E9sum\u00E9.txt");

  const std::string ansi = "\xE9t\xE9.txt";  // no UTF-8
  initresult(con_, padded(ansi));
  EXPECT_EQ(contents(ansi), " \r\n");
  EXPECT_EQ(entries().size(), 1u);
  EXPECT_EQ(diag_.status(), 0);
}

}  // namespace
}  // namespace ewma
