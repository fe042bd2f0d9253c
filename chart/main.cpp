#include <iostream>
#include <string>
#include <vector>

#include "chart/program.h"
#include "io/args.h"
#include "io/syssignal.h"

// The whole program is chartmain; main only hands it the arguments (in UTF-8
// on Windows) and the process's streams, with failed writes reported, not
// signalled.
int main(int argc, char** argv) {
  ewma::syssignal::writesfailquietly();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args = ewma::args::arguments(argc, argv);
  return ewma::chart::chartmain(args, std::cin, std::cout, std::cerr);
}
