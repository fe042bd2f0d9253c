/*
 * Simulates the trials of an EWMA chart cell by cell from one continuous stream of random
 * deviates. rungrid lets walkgrid set each mean profile and runcell run its trials; runcell draws
 * from Randn, which refills its buffer of uniforms from Ranmar. The generator, znorm and nrefresh
 * carry over from trial to trial and cell to cell, so a cell run alone or in another order gives
 * other results. yobs is shared by all calls, so runcell must not run on two threads at once.
 */
#include "testsupport/reference.h"

#include <algorithm>
#include <cmath>

namespace ewma::reference {

void Ranmar::ranmar(double* vec, std::int32_t count, std::int32_t& seed1, std::int32_t& seed2) {
  // The seeds are read on the first call only; later calls go on from the table and the carry.
  if (!ready_) {
    std::int32_t i = (seed1 / 177) % 177 + 2;
    std::int32_t j = seed1 % 177 + 2;
    std::int32_t k = (seed2 / 169) % 178 + 1;
    std::int32_t l = seed2 % 169;
    for (double& entry : utab_) {
      double s = 0.0, t = 0.5;
      for (int bit = 0; bit < 24; ++bit) {
        const std::int32_t m = (((i * j) % 179) * k) % 179;
        i = j;
        j = k;
        k = m;
        l = (53 * l + 1) % 169;
        if ((l * m) % 64 >= 32) s = s + t;
        t = t * 0.5;
      }
      entry = s;
    }
    carry_ = 362436.0 / 16777216.0;
    cstep_ = 7654321.0 / 16777216.0;
    cmod_ = 16777213.0 / 16777216.0;
    ready_ = true;
  }
  for (std::int32_t n = 0; n < count; ++n) {
    // Table and carry hold multiples of 2^-24, so these steps are exact. The result lies in [0, 1)
    // and can be 0.
    double r = utab_[ilag_ - 1] - utab_[jlag_ - 1];
    if (r < 0.0) r = r + 1.0;
    utab_[ilag_ - 1] = r;
    if (--ilag_ == 0) ilag_ = 97;
    if (--jlag_ == 0) jlag_ = 97;
    carry_ = carry_ - cstep_;
    if (carry_ < 0.0) carry_ = carry_ + cmod_;
    r = r - carry_;
    if (r < 0.0) r = r + 1.0;
    vec[n] = r;
  }
}

bool accepts(double u, double v, double& x) {
  if (u == 0.0) return false;
  x = (v - 0.5) * 1.71552777 / u;
  const double h = 0.25 * (x * x);
  // 1 - u never exceeds -log(u), and the bound on the next line never falls below it, so both only
  // spare the logarithm.
  if (h <= 1.0 - u) return true;
  if (h > 0.259 / u + 0.350927217) return false;
  if (h > -std::log(u)) return false;
  return true;
}

void Randn::randn(double* z, std::int32_t n, std::int32_t& seed1, std::int32_t& seed2) {
  for (std::int32_t i = 0; i < n; ++i) {
    for (;;) {
      ipos_ = ipos_ + 2;
      ++pairs_;
      // Pairs start at 1, 3, ..., 97, so 49 pairs are used and the last two of the 100 uniforms
      // are dropped. Using them would shift the whole stream.
      if (ipos_ > 97) {
        uni_.ranmar(ubuf_.data(), 100, seed1, seed2);
        ipos_ = 1;
      }
      if (accepts(ubuf_[ipos_ - 1], ubuf_[ipos_], z[i])) break;
    }
  }
}

namespace {

// decay to the power 2j, for j of at least 1; 0 would loop for ever. For j = 3, m goes 6, 3, 1 and
// p goes from decay^2 to decay^6. Another order of multiplications could round differently.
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

// The observations, formed block by block.
std::array<double, NMAX> yobs;

void formblock(const double* xmean, const double* znorm, std::int32_t first, std::int32_t last) {
  for (std::int32_t i = first - 1; i < last; ++i) yobs[i] = xmean[i] + znorm[i];
}

}  // namespace

void runcell(double lambda, double L, std::int32_t tau, const double* xmean, double* znorm,
             std::int32_t& nrefresh, Tally& tally, Randn& gen, std::int32_t& seed1,
             std::int32_t& seed2, std::int32_t ntrial) {
  const double decay = 1.0 - lambda;
  const double vfac = lambda / (2.0 - lambda);
  for (std::int32_t t = 0; t < ntrial; ++t) {
    // Only as many deviates as the previous trial took steps are renewed; a longer trial goes on
    // with older ones.
    gen.randn(znorm, nrefresh, seed1, seed2);
    double ewma = 0.0;
    formblock(xmean, znorm, 1, 100);
    for (std::int32_t j = 1; j <= NMAX; ++j) {
      if (j == 101) formblock(xmean, znorm, 101, 250);
      if (j == 251) formblock(xmean, znorm, 251, 750);
      if (j == 751) formblock(xmean, znorm, 751, 2000);
      if (j == 2001) formblock(xmean, znorm, 2001, NMAX);
      ewma = decay * ewma + lambda * yobs[j - 1];
      const double limit = L * std::sqrt(vfac * (1.0 - power2j(decay, j)));
      nrefresh = j;
      if (std::fabs(ewma) > limit) {
        if (j > tau) {
          tally.ndetect = tally.ndetect + 1.0;
          // A running mean: delays 4 and 10 give 4, then 4 + 6 / 2 = 7. A trial that never passes
          // the limit counts in neither tally.
          tally.arl = tally.arl + (static_cast<double>(j - tau) - tally.arl) / tally.ndetect;
        } else {
          tally.nfalse = tally.nfalse + 1;
        }
        break;
      }
    }
  }
}

void walkgrid(double* xmean, const std::function<void(int cell, std::int32_t tau)>& cell) {
  int next = 0;
  double delta = 0.0;
  for (int k = 0; k < NSHIFT; ++k) {
    for (std::int32_t tau : TAUS) {
      std::fill(xmean, xmean + tau, 0.0);
      std::fill(xmean + tau, xmean + NMAX, delta);
      cell(next++, tau);
    }
    delta = delta + DELTASTEP;
  }
}

Grid rungrid(double lambda, double L, std::int32_t seed1, std::int32_t seed2, std::int32_t ntrial) {
  Randn gen;
  std::vector<double> xmean(NMAX);
  Grid grid{{}, std::vector<double>(NMAX), NMAX};
  walkgrid(xmean.data(), [&](int cell, std::int32_t tau) {
    runcell(lambda, L, tau, xmean.data(), grid.znorm.data(), grid.nrefresh,
            grid.cells[static_cast<std::size_t>(cell)], gen, seed1, seed2, ntrial);
  });
  return grid;
}

}  // namespace ewma::reference
