#include "arl/gamma.h"

#include <algorithm>
#include <cmath>

namespace ewma {

namespace {

// x^a e^-x / Gamma(a), the factor of both forms.
double lead(double a, double x) { return std::exp(a * std::log(x) - x - std::lgamma(a)); }

// P(a, x) by its series, for x below a + 1.
double series(double a, double x) {
  double term = 1.0 / a, sum = term;
  for (int n = 1; n < 10000 && std::fabs(term) > 1e-17 * std::fabs(sum); ++n) {
    term *= x / (a + n);
    sum += term;
  }
  return sum * lead(a, x);
}

// Q(a, x) by its continued fraction (modified Lentz), for x above a + 1.
double fraction(double a, double x) {
  constexpr double TINY = 1e-300;
  double b = x + 1.0 - a, c = 1.0 / TINY, d = 1.0 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < TINY) d = TINY;
    c = b + an / c;
    if (std::fabs(c) < TINY) c = TINY;
    d = 1.0 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1.0) < 1e-16) break;
  }
  return lead(a, x) * h;
}

}  // namespace

double gammap(double a, double x) {
  if (!(x > 0.0)) return std::isnan(x) ? x : 0.0;
  if (std::isinf(x)) return 1.0;
  return x < a + 1.0 ? std::min(1.0, series(a, x)) : std::max(0.0, 1.0 - fraction(a, x));
}

double gammaq(double a, double x) {
  if (!(x > 0.0)) return std::isnan(x) ? x : 1.0;
  if (std::isinf(x)) return 0.0;
  return x < a + 1.0 ? std::max(0.0, 1.0 - series(a, x)) : fraction(a, x);
}

}  // namespace ewma
