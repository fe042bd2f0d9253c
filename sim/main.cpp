#include <iostream>

#include "io/syssignal.h"
#include "rng/clock.h"
#include "sim/run.h"

// The whole program is the run; main only connects it to the process's
// console and the real clock, with failed writes reported, not signalled.
int main() {
  ewma::syssignal::writesfailquietly();
  std::ios::sync_with_stdio(false);
  return ewma::run(std::cin, std::cout, std::cerr, ewma::localclock);
}
