#include <iostream>
#include <string>
#include <vector>

#include "design/design.h"
#include "io/args.h"
#include "io/syssignal.h"

// The whole program is designmain; main only hands it the arguments and the
// process's streams, with failed writes reported, not signalled.
int main(int argc, char** argv) {
  ewma::syssignal::writesfailquietly();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args = ewma::args::arguments(argc, argv);
  return ewma::design::designmain(args, std::cout, std::cerr);
}
