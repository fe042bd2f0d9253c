// The base form: the generators' loops in rows, a value or a pair per
// element, in plain C++ that the compiler forms in whatever lanes the
// baseline instruction set has. Every processor runs it.
//
// Why the wider forms' target attributes are safe on any processor: only the
// functions that carry the attribute are built for it. Everything they take
// from headers (std::min, std::copy, the verdict) is an inline or template
// function whose out-of-line copy, if the compiler emits one, is built for
// the file's baseline flags, and the linker may pick that copy for the whole
// program. Per-file -mavx2 flags would instead build those copies for AVX2
// and could hand them to callers on older processors.
#include <algorithm>
#include <cstdint>

#include "rng/forms.h"

namespace ewma::forms {

namespace {

// Ranmar::STASH values, a pass over the lag table per CHUNK of them.
[[gnu::always_inline]] inline void fillrows(std::int32_t* lag, std::int32_t carry,
                                            std::int32_t* out) {
  std::int32_t* h = lag + Ranmar::PAD;
  for (int at = 0; at < Ranmar::STASH; at += Ranmar::CHUNK) {
    const int n = std::min(Ranmar::CHUNK, Ranmar::STASH - at);
    std::int32_t* o = out + at;
    for (int k = 0; k < n; ++k) {
      const std::int32_t x = wrap(h[k] - h[k + 64], ONE);
      h[97 + k] = x;
      o[k] = wrap(x - wrap(carry - CFALL[static_cast<std::size_t>(k)], CMOD), ONE);
    }
    carry = wrap(carry - CFALL[static_cast<std::size_t>(n - 1)], CMOD);
    std::copy(h + n, h + n + 97, h);
  }
}

// A share's candidates and quick tests in whole rows, without branches; then
// the verdict as written for the pairs still undecided, and the accepted
// candidates appended: every candidate is written at the tail, which moves on
// past the accepted ones only.
[[gnu::always_inline]] inline std::uint32_t sharerows(const std::int32_t* units, int first,
                                                      Batches& w, double* ring,
                                                      std::uint32_t tail) {
  constexpr int PAIRS = Batches::PAIRS;
  const int end = first + Batches::SHARE;
  for (int p = first; p < end;) {
    // The share's pairs of one batch lie together.
    const int b = p / PAIRS;
    const int stop = std::min(end, PAIRS * (b + 1));
    const std::int32_t* un = units + 2 * p + 2 * b;
    double* xs = w.x.data() + (p - first);
    double* quick = w.quick.data() + (p - first);
    double* open = w.open.data() + (p - first);
    // A u of 0 makes x infinite or NaN, which fails both quick tests; such a
    // pair is left open and turned down by the verdict, before any bound is
    // used.
    for (int i = 0; i < stop - p; ++i) {
      const double u = static_cast<double>(un[2 * i]) * UNIT;
      const double v = static_cast<double>(un[2 * i + 1]) * UNIT;
      const double x = (v - 0.5) * SCALE / u;
      const double h = 0.25 * (x * x);
      const bool accept = h <= 1.0 - u;
      // The quick rejection: surely, surely not, or too close to tell.
      const double bound = QB + QC * u;
      const bool reject = h * u > bound * WIDE;
      const bool keep = h * u < bound * NARROW;
      // The exact test where the quick rejection surely does not apply.
      const bool below = h * (1.0 + u) < 2.0 * (1.0 - u) * BELOW;
      const bool above = 2.0 * (h * u) > (1.0 - u * u) * ABOVE;
      const bool settled = accept | reject | (keep & (below | above));
      xs[i] = x;
      quick[i] = accept | (keep & below) ? 1.0 : 0.0;
      open[i] = settled ? 0.0 : 1.0;
    }
    p = stop;
  }
  for (int k = 0; k < Batches::SHARE; ++k) {
    const double x = w.x[static_cast<std::size_t>(k)];
    auto take = static_cast<std::uint32_t>(w.quick[static_cast<std::size_t>(k)]);
    if (w.open[static_cast<std::size_t>(k)] != 0.0) [[unlikely]] {
      const int p = first + k;
      const double u = static_cast<double>(units[2 * p + 2 * (p / PAIRS)]) * UNIT;
      take = verdict(u, 0.25 * (x * x)) ? 1 : 0;
    }
    ring[tail % Randn::RING] = x;
    tail += take;
  }
  return tail;
}

std::uint32_t share(const std::int32_t* units, int first, Batches& rows, double* ring,
                    std::uint32_t tail) {
  return sharerows(units, first, rows, ring, tail);
}

void fill(std::int32_t* lag, std::int32_t carry, std::int32_t* out) { fillrows(lag, carry, out); }

}  // namespace

extern const Form BASE;
const Form BASE = {"base", "", fill, {share}};

}  // namespace ewma::forms
