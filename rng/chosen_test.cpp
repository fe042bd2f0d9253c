// Which form this processor takes at start, where the one who runs the test
// knows which it must take: the CI runs test programs under emulated
// processors and names that form in EWMA_EXPECT_FORM (tools/emulated-forms).
// Built into each test program that it runs so.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rng/forms.h"

namespace ewma {
namespace {

TEST(ChosenForm, IsTheOneThisProcessorMustTake) {
  const char* want = std::getenv("EWMA_EXPECT_FORM");
  if (want == nullptr) {
    GTEST_SKIP() << "EWMA_EXPECT_FORM names none; this processor took " << forms::cpuform().name;
  }
  EXPECT_STREQ(forms::cpuform().name, want);
  EXPECT_EQ(&forms::useform(), &forms::cpuform());
}

}  // namespace
}  // namespace ewma
