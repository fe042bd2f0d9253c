#include "sim/chart.h"

namespace ewma {

namespace {

// decay^(2j) by square-and-multiply: strip the factors of two first, then
// the usual binary powering over the remaining odd exponent.
double power2j(double decay, std::int32_t j) {
  double s = decay;
  std::int32_t m = 2 * j;
  while (m % 2 == 0) {
    s = s * s;
    m = m / 2;
  }
  double p = s;
  m = m / 2;
  while (m > 0) {
    s = s * s;
    if (m % 2 == 1) p = p * s;
    m = m / 2;
  }
  return p;
}

}  // namespace

Chart makechart(double lambda, double L) {
  const double decay = 1.0 - lambda;
  const double vfac = lambda / (2.0 - lambda);
  return {lambda, L, decay, vfac};
}

double chartlimit(const Chart& chart, std::int32_t j) {
  return chart.L * std::sqrt(chart.vfac * (1.0 - power2j(chart.decay, j)));
}

bool cansignal(const Chart& chart, std::span<const double> limit) {
  if (chart.lambda == 0.0) return false;
  for (double lim : limit) {
    if (!std::isnan(lim) && lim != HUGE_VAL) return true;
  }
  return false;
}

}  // namespace ewma
