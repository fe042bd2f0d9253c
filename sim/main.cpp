#include <iostream>

#include "rng/clock.h"
#include "sim/run.h"

int main() {
  ewma::setfpenv();
  return ewma::run(std::cin, std::cout, std::cerr, ewma::localclock);
}
