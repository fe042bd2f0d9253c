#include <iostream>

#include "rng/clock.h"
#include "sim/run.h"

// The whole program is the run; main only connects it to the process's
// console and the real clock.
int main() {
  std::ios::sync_with_stdio(false);
  return ewma::run(std::cin, std::cout, std::cerr, ewma::localclock);
}
