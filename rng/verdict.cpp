#include "rng/verdict.h"

#include <cmath>

namespace ewma::forms {

bool verdict(double u, double h) {
  if (u == 0.0) return false;
  if (h <= 1.0 - u) return true;
  // Too close to the rejection bound to tell without it: the bound as written.
  if (!(h * u < (QB + QC * u) * NARROW) && h > QB / u + QC) return false;
  // The exact test, h <= -ln u.
  return !(h > -std::log(u));
}

bool verdictofunits(std::int32_t k, std::int32_t m) {
  const double x = candidate(k, m);
  return verdict(static_cast<double>(k) * UNIT, 0.25 * (x * x));
}

}  // namespace ewma::forms
