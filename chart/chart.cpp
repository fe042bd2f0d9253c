#include "chart/chart.h"

#include <algorithm>
#include <cmath>

namespace ewma::chart {

double startof(const Model& m) {
  switch (m.sides) {
    case Sides::upper:
      return std::max(0.0, m.reflect);
    case Sides::lower:
      return std::min(0.0, m.reflect);
    case Sides::two:
      break;
  }
  return 0.0;
}

Ewma::Ewma(const Model& m) : m_(m), start_(startof(m)), decay_(1.0 - m.lambda) {
  Model asymptote = m;
  asymptote.limits = Limits::constant;
  settled_ = limit(asymptote, 1);
  restart();
}

void Ewma::restart() {
  z_ = start_;
  j_ = 0;
  // Clearing this makes step() compute h_ afresh, so the old limit needs no reset.
  constant_ = false;
}

Estimate fromindividuals(std::span<const double> x) {
  const double n = static_cast<double>(x.size());
  double sum = 0.0;
  for (const double v : x) sum += v;
  const double mean = sum / n;
  double ss = 0.0;
  for (const double v : x) ss += (v - mean) * (v - mean);
  return {mean, std::sqrt(ss / (n - 1.0)), n - 1.0};
}

Estimate frommovingrange(std::span<const double> x) {
  Estimate e = fromindividuals(x);
  double sum = 0.0;
  for (std::size_t i = 1; i < x.size(); ++i) sum += std::fabs(x[i] - x[i - 1]);
  e.sigma = sum / static_cast<double>(x.size() - 1) / D2;
  return e;
}

Estimate fromsubgroups(std::span<const Group> g) {
  double n = 0.0, sum = 0.0, ss = 0.0, df = 0.0;
  for (const Group& s : g) {
    n += static_cast<double>(s.n);
    sum += static_cast<double>(s.n) * s.mean;
    ss += s.ss;
    df += static_cast<double>(s.n - 1);
  }
  // Subgroups of one value each leave df at 0, and sigma is then 0 instead of 0/0.
  return {sum / n, df > 0.0 ? std::sqrt(ss / df) : 0.0, df};
}

}  // namespace ewma::chart
