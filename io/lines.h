#ifndef EWMA_IO_LINES_H_
#define EWMA_IO_LINES_H_

#include <cstdint>
#include <string>

namespace ewma {

// The three fixed report layouts. Each starts with a blank (the console's
// line-control column) and has a fixed length whatever the values.

// " EWMA with lambda, L = " then lambda and L: 39 characters.
std::string parmline(double lambda, double L);

// " tau, delta, count, ARL" then tau, delta, ndetect, nfalse, arl: 57 characters.
std::string cellline(std::int32_t tau, double delta, double ndetect, std::int32_t nfalse,
                     double arl);

// " lambda, L, tau, delta, count, ARL" then the seven values: 78 characters.
std::string fileline(double lambda, double L, std::int32_t tau, double delta, double ndetect,
                     std::int32_t nfalse, double arl);

}  // namespace ewma

#endif  // EWMA_IO_LINES_H_
