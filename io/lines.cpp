#include "io/lines.h"

#include "io/fields.h"

namespace ewma {

// The fields fill every column between them: no separator is written, and
// each field keeps its width whatever its value, so every line has a fixed
// length.

std::string parmline(double lambda, double L) {
  std::string line = " EWMA with lambda, L = ";
  line += fixedfield(lambda, 8, 3);
  line += fixedfield(L, 8, 3);
  return line;
}

std::string cellline(std::int32_t tau, double delta, double ndetect, std::int32_t nfalse,
                     double arl) {
  std::string line = " tau, delta, count, ARL";
  line += intfield(tau, 5);
  line += fixedfield(delta, 6, 3);
  line += fixedfield(ndetect, 8, 0);
  line += intfield(nfalse, 6);
  line += fixedfield(arl, 9, 2);
  return line;
}

std::string fileline(double lambda, double L, std::int32_t tau, double delta, double ndetect,
                     std::int32_t nfalse, double arl) {
  std::string line = " lambda, L, tau, delta, count, ARL";
  line += fixedfield(lambda, 6, 3);
  line += fixedfield(L, 6, 3);
  line += intfield(tau, 4);
  line += fixedfield(delta, 6, 3);
  line += fixedfield(ndetect, 8, 0);
  line += intfield(nfalse, 6);
  line += fixedfield(arl, 8, 2);
  return line;
}

}  // namespace ewma
