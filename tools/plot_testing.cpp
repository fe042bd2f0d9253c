#include "tools/plot_testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/process.h"

namespace ewma {

std::string startable(const std::string& built) {
  // Static, so the scripts outlive the call that wrote them; programs with the same base name
  // share one script.
  static const TempDir dir;
  const std::string line = shprogram(built);
  if (line == shquote(built)) return built;
  // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
  const std::string script = dir.path() + "/" + built.substr(built.rfind('/') + 1);
  makeprogram(script, "exec " + line + " \"$@\"\n");
  return script;
}

void makeprogram(const std::string& path, const std::string& body) {
  writefile(path, "#!/bin/sh\n" + body);
  EXPECT_EQ(chmod(path.c_str(), 0755), 0) << path;
}

void expectpicturekept(const std::string& dir, const std::string& env, const std::string& before,
                       const std::string& after, const std::vector<FailedDrawing>& rows) {
  const std::string pics = dir + "/pics", bin = dir + "/bin", out = pics + "/picture.png";
  for (const FailedDrawing& r : rows) {
    for (const bool old : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (old ? ", an old picture" : ", a new name"));
      ASSERT_EQ(shell("rm -rf " + shquote(pics) + " " + shquote(bin) + " && mkdir " +
                      shquote(pics) + " " + shquote(bin))
                    .status,
                0);
      for (const auto& [name, body] : r.standins) makeprogram(bin + "/" + name, body);
      if (old) writefile(out, "old picture");
      // `first` and `wrapper` go in unquoted with no space added after them, so each row must
      // bring its own separators.
      const Outcome o =
          shell(r.first + "PATH=" + shquote(bin) + ":\"$PATH\" PIDFILE=" + shquote(dir + "/pid") +
                " " + env + " " + r.wrapper + before + " " + shquote(out) + " " + after);
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_NE(o.err.find(r.message), std::string::npos) << o.err;
      // -A also lists dot files, so a hidden temporary left behind fails the test.
      EXPECT_EQ(shell("ls -A " + shquote(pics)).out, old ? "picture.png\n" : "");
      if (old) {
        EXPECT_EQ(readfile(out), "old picture");
      }
    }
  }
}

}  // namespace ewma
