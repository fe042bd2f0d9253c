#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/forcedrun.h"
#include "testsupport/process.h"
#include "testsupport/testfiles.h"

namespace ewma {
namespace {

// One line of the list of what is installed, cmake/installed.cmake: its
// kind, its file in the source tree and the names it is installed under
// (a page's first name its own, the others links to it).
struct Installed {
  std::string kind, file;
  std::vector<std::string> names;
};

std::vector<Installed> installedlist() {
  std::vector<Installed> list;
  std::istringstream text(readfile(std::string(EWMA_SOURCE_DIR) + "/cmake/installed.cmake"));
  for (std::string line; std::getline(text, line);) {
    // An entry is a line '  "KIND FILE WORDS..."', the last with the ')'.
    if (!line.starts_with("  \"")) continue;
    const std::size_t close = line.find('"', 3);
    if (close == std::string::npos ||
        line.substr(close + 1).find_first_not_of(")") != std::string::npos)
      continue;
    std::istringstream entry(line.substr(3, close - 3));
    std::vector<std::string> words;
    for (std::string w; entry >> w;) words.push_back(w);
    if (words.size() < 2) continue;
    const std::string kind = words[0];
    if (kind != "PROGRAM" && kind != "SCRIPT" && kind != "PAGE" && kind != "DOC") continue;
    Installed item{kind, words[1], {}};
    words.erase(words.begin(), words.begin() + 2);
    const std::string base = item.file.substr(item.file.rfind('/') + 1);
    if (item.kind == "PROGRAM") {
      item.names = {item.file};
    } else if (item.kind == "SCRIPT") {
      EXPECT_TRUE(words.size() == 2 && words[0] == "AS") << line;
      item.names = {words.back()};
    } else if (item.kind == "PAGE") {
      item.names = {base.substr(0, base.size() - 2)};
      if (!words.empty()) {
        EXPECT_EQ(words[0], "ALSO") << line;
        item.names.insert(item.names.end(), words.begin() + 1, words.end());
      }
    } else {
      item.names = {base};
    }
    list.push_back(item);
  }
  return list;
}

// Where a name of the list is installed, under the prefix.
std::string installedpath(const std::string& kind, const std::string& name) {
  if (kind == "PROGRAM" || kind == "SCRIPT") return "bin/" + name;
  if (kind == "PAGE") return "share/man/man1/" + name + ".1";
  return "share/doc/ewma-arl/" + name;
}

// The README's section on installing names every name of the list, so
// that what it tells a user is what the packages hold.
TEST(Install, ReadmeNamesWhatIsInstalled) {
  const std::vector<Installed> list = installedlist();
  ASSERT_GE(list.size(), 4u) << "no list in cmake/installed.cmake";
  const std::string readme = readfile(std::string(EWMA_SOURCE_DIR) + "/README.md");
  const std::size_t start = readme.find("\n## Install");
  ASSERT_NE(start, std::string::npos) << "README.md has no section on installing";
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  for (const Installed& item : list)
    for (const std::string& name : item.names) {
      const std::string shown = item.kind == "PAGE" ? name + ".1" : name;
      EXPECT_NE(section.find("`" + shown + "`"), std::string::npos)
          << "README.md's section on installing does not name `" << shown << "` (" << item.file
          << ")";
    }
}

TEST(Install, InstalledProgramsAndPagesWork) {
  TempDir prefix;
  const Outcome install = shell(shquote(EWMA_CMAKE) + " --install " + shquote(EWMA_BUILD_DIR) +
                                " --prefix " + shquote(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  // Exactly what the list names; the scripts, the pages and the docs as
  // they are in the source tree, a page's other names links to it.
  const std::vector<Installed> list = installedlist();
  std::vector<std::string> files, listed;
  for (const auto& e : std::filesystem::recursive_directory_iterator(prefix.path()))
    if (!e.is_directory()) files.push_back(e.path().lexically_relative(prefix.path()).string());
  for (const Installed& item : list)
    for (const std::string& name : item.names) listed.push_back(installedpath(item.kind, name));
  std::sort(files.begin(), files.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(files, listed);
  for (const Installed& item : list) {
    const std::string first = prefix.path() + "/" + installedpath(item.kind, item.names[0]);
    if (item.kind != "PROGRAM") {
      EXPECT_EQ(readfile(first), readfile(std::string(EWMA_SOURCE_DIR) + "/" + item.file))
          << item.file;
    }
    if (item.kind == "SCRIPT") {
      EXPECT_EQ(access(first.c_str(), X_OK), 0) << first;
    }
    for (std::size_t i = 1; i < item.names.size(); ++i) {
      const std::string link = prefix.path() + "/" + installedpath(item.kind, item.names[i]);
      EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
      EXPECT_TRUE(std::filesystem::equivalent(link, first)) << link;
    }
  }
  const std::string program = prefix.path() + "/bin/ewma-arl";
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not an executable";

  const std::string resultfile = prefix.path() + "/r.txt";
  const Outcome run = shell(shprogram(program), "1\n-1\n" + resultfile + "\n");
  const ForcedRun want = forcedrun();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, want.console);
  ASSERT_EQ(access(resultfile.c_str(), F_OK), 0) << "no result file";
  const std::string result = readfile(resultfile);
  std::size_t lines = 0, crlf = 0;
  for (std::size_t i = 0; i < result.size(); ++i) {
    lines += result[i] == '\n';
    crlf += result[i] == '\n' && i > 0 && result[i - 1] == '\r';
  }
  EXPECT_EQ(lines, 64u);
  EXPECT_EQ(crlf, lines) << "a line does not end in CR LF";
  EXPECT_EQ(result, want.result);

  // The installed check: the forced run's chart is outside its computation,
  // the usual chart is not.
  const std::string checker = prefix.path() + "/bin/ewma-arl-check";
  const Outcome forced = shell(shprogram(checker) + " " + shquote(resultfile));
  EXPECT_EQ(forced.status, 2);
  EXPECT_EQ(forced.out, "");
  EXPECT_EQ(forced.err, "ewma-arl-check: " + resultfile +
                            ": lambda 1, L -1: the computed run lengths need 0 < lambda "
                            "<= 1 and a positive, finite L\n");
  const Outcome usual = shell(shprogram(checker) + " --computed 0.1 2.814");
  EXPECT_EQ(usual.status, 0);
  EXPECT_EQ(usual.err, "");
  EXPECT_NE(
      usual.out.find("\n   0  0.000       0.0    486.43    3.1071    491.27      47     336    "
                     "1126\n"),
      std::string::npos);

  // The installed design: the Shewhart chart's L for an ARL of 370, and a
  // refusal in one line with status 2.
  const std::string designer = prefix.path() + "/bin/ewma-arl-design";
  const Outcome shewhart = shell(shprogram(designer) + " --arl0 370 --lambda 1 --csv");
  EXPECT_EQ(shewhart.status, 0);
  EXPECT_EQ(shewhart.err, "");
  EXPECT_NE(shewhart.out.find("\n1.000,2.9997,370."), std::string::npos) << shewhart.out;
  const Outcome refused = shell(shprogram(designer) + " --arl0 1");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "ewma-arl-design: --arl0 1: the target in-control ARL must be a number from 1.0001 "
            "to 20000 (see ewma-arl-design --help)\n");

  // The installed chart: a Shewhart chart's signal in its status, and a
  // refusal in one line with status 2.
  const std::string chart = prefix.path() + "/bin/ewma-chart";
  const Outcome charted =
      shell(shprogram(chart) + " --lambda 1 --L 3 --mean 0 --sd 1 --csv -", "x\n1\n4\n");
  EXPECT_EQ(charted.status, 1);
  EXPECT_EQ(charted.err, "");
  EXPECT_EQ(charted.out,
            "point,phase,step,value,statistic,lower,upper,signal\n1,II,1,1,1,-3,3,0\n"
            "2,II,2,4,4,-3,3,1\n");
  const Outcome short1 = shell(shprogram(chart) + " --phase1 2 -", "1\n");
  EXPECT_EQ(short1.status, 2);
  EXPECT_EQ(short1.err, "ewma-chart: standard input: 1 individual, fewer than the 2 of Phase I\n");

  // The installed scripts start the programs installed beside them, with
  // neither the build tree nor the prefix on the PATH. Where the programs
  // run under an emulator, each is put there as a script that starts it so.
  if (shprogram(program) != shquote(program)) {
    for (const Installed& item : list) {
      if (item.kind != "PROGRAM") continue;
      const std::string path = prefix.path() + "/bin/" + item.file;
      std::filesystem::rename(path, path + ".target");
      writefile(path, "#!/bin/sh\nexec " + shprogram(path + ".target") + " \"$@\"\n");
      ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
    }
  }
  const std::string bin = prefix.path() + "/bin/";
  const std::string env = "env -u EWMA_ARL_CHECK -u EWMA_ARL_DESIGN PATH=/usr/bin:/bin ";
  const Outcome plotted = shell(env + shquote(bin + "ewma-arl-plot-result") + " " +
                                shquote(resultfile) + " " + shquote(prefix.path() + "/r.png"));
  EXPECT_EQ(plotted.status, 2);
  // The check's refusal, in the script's installed name.
  EXPECT_EQ(plotted.err, "ewma-arl-plot-result: " + forced.err.substr(forced.err.find(' ') + 1));
  const Outcome designed = shell(env + shquote(bin + "ewma-arl-plot-design") + " 1 1 " +
                                 shquote(prefix.path() + "/d.png"));
  EXPECT_EQ(designed.status, 2);
  EXPECT_EQ(designed.err, refused.err);
  writefile(prefix.path() + "/c.csv", charted.out);
  const Outcome drawn =
      shell(env + shquote(bin + "ewma-chart-plot") + " " + shquote(prefix.path() + "/c.csv") + " " +
            shquote(prefix.path() + "/c.png"));
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(access((prefix.path() + "/c.png").c_str(), F_OK), 0) << "no chart picture";
}

}  // namespace
}  // namespace ewma
