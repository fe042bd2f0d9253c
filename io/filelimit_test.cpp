// Run under a file size limit of LIMIT bytes (set by the test's CTest entry,
// on every platform the build is tested on from a POSIX host): the system
// takes the start of a line that crosses the limit and then refuses the rest,
// or reports the whole write as failed after part of it reached the file.
// Either way that part is cut back, and the file is as it was.
#include <gtest/gtest.h>

#include <string>

#include "io/console_testing.h"
#include "io/resultfile.h"
#include "io/resultfile_testing.h"

namespace ewma {
namespace {

constexpr std::size_t LIMIT = 1024;

TEST_F(ResultFile, LineCrossingTheFileSizeLimitIsCutBack) {
  const std::string before(LIMIT - 40, 'z');
  put("r.txt", before);
  EXPECT_EQ(stopstatus([&] { appendresult(con_, padded("r.txt"), cell('a')); }), FATAL_STATUS);
  EXPECT_EQ(contents("r.txt"), before);
  EXPECT_EQ(err_.str().rfind("ewma-arl: error: result file \"r.txt\": write: ", 0), 0u)
      << err_.str();
  EXPECT_EQ(err_.str().find("could not be removed"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace ewma
