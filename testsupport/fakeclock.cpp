/*
 * Two clock functions: one aborts the process when read, the other returns constants.
 */
#include "testsupport/fakeclock.h"

#include <cstdio>
#include <cstdlib>

namespace ewma {

ClockVals noclock() {
  std::fputs("clock read although seeds were given\n", stderr);
  std::abort();
}

ClockVals clock2011() { return {2011, 9, 9, 120, 10, 20, 30, 400}; }

}  // namespace ewma
