// The whole grid of one chart in a named form of the generators, to time
// each form as a process and to compare runs bit for bit (bench/wholerun.h).
#include <iostream>
#include <string>
#include <vector>

#include "bench/wholerun.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return ewma::bench::wholerun(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr);
}
