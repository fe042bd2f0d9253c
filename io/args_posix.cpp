/*
 * Copies argv's bytes unchanged, without the program's name.
 */
#include "io/args.h"

namespace ewma::args {

std::vector<std::string> arguments(int argc, char** argv) {
  // With argc 0, nothing is skipped: empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace ewma::args
