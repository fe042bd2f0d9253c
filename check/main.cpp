#include <iostream>
#include <string>
#include <vector>

#include "check/check.h"
#include "io/args.h"
#include "io/syssignal.h"

// The whole program is checkmain; main only hands it the arguments (in UTF-8 on
// Windows) and the process's streams, with failed writes reported, not
// signalled.
int main(int argc, char** argv) {
  ewma::syssignal::writesfailquietly();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args = ewma::args::arguments(argc, argv);
  return ewma::check::checkmain(args, std::cout, std::cerr);
}
