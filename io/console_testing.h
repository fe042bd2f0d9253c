#ifndef EWMA_IO_CONSOLE_TESTING_H_
#define EWMA_IO_CONSOLE_TESTING_H_

#include "io/console.h"

namespace ewma {

// For tests: the exit status carried by the Stop that `f` throws, or -1 when
// it returns.
template <typename F>
int stopstatus(F f) {
  try {
    f();
  } catch (const Stop& s) {
    return s.status;
  }
  return -1;
}

}  // namespace ewma

#endif  // EWMA_IO_CONSOLE_TESTING_H_
